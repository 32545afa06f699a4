#pragma once
#include <cstdint>
#include <span>
#include <string>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/EndPoint.h>

namespace Corvane::Udp {

// Socket routines on non-blocking UDP sockets (plain descriptors). A full send buffer or an empty
// receive queue counts as nothing done (false, `error` left empty); any other failure returns
// false with the system's error text in `error`. Nothing here throws.
class Extensions {
public:
    // Non-blocking mode, then the requested send and receive buffer sizes (two Info lines when the
    // system refuses them; the socket keeps what it has).
    static void SetBufferSize(int socket, std::int32_t sendSize, std::int32_t receiveSize);

    static bool SendToServer(int socket, ByteSegment data, std::string& error);
    static bool SendToClient(int socket, ByteSegment data, const EndPoint& endPoint, std::string& error);
    // A datagram larger than `buffer` is read and discarded whole: true with `truncated` set and
    // `data` empty, so that no caller ever parses a cut datagram.
    static bool ReceiveFormServer(int socket, std::span<std::uint8_t> buffer, ByteSegment& data, bool& truncated,
                                  std::string& error);
    static bool ReceiveFormClient(int socket, std::span<std::uint8_t> buffer, ByteSegment& data, EndPoint& endPoint,
                                  bool& truncated, std::string& error);

    // Waits until a datagram can be read from `socket` or `timeoutMs` passed (0: only looks;
    // a socket below 0: just waits). True when a datagram is waiting; an interrupted wait counts
    // as a time-out.
    static bool WaitReadable(int socket, std::uint32_t timeoutMs);

    // Marks a datagram of ReceiveBatchFormClient that did not fit its slot (read and discarded).
    static constexpr std::size_t TRUNCATED = static_cast<std::size_t>(-1);
    // Up to `senders.size()` datagrams in one system call, datagram i into the slot of `slot`
    // bytes at `buffer + i * slot`, its sender in `senders[i]` and its length in `lengths[i]`
    // (TRUNCATED when it was larger than a slot). Returns how many were read; 0 with `error`
    // empty when nothing was waiting.
    static std::size_t ReceiveBatchFormClient(int socket, std::span<std::uint8_t> buffer, std::size_t slot,
                                              std::span<EndPoint> senders, std::span<std::size_t> lengths,
                                              std::string& error);
};

}  // namespace Corvane::Udp
