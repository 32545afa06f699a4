#pragma once
#include <cstdint>
#include <functional>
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

    // Most datagrams one sendmmsg call takes (the system's limit on its vector).
    static constexpr std::size_t MAX_SEND_BATCH_DATAGRAMS = 1024;
    // What SendBatchToClient did.
    struct BatchResult {
        std::size_t calls = 0;     // system calls made
        std::size_t dropped = 0;   // datagrams the system refused (full buffer or an error)
        bool unsupported = false;  // the system has no sendmmsg: one sendto per datagram was used
    };
    // Sends datagram i to endPoints[i], up to MAX_SEND_BATCH_DATAGRAMS per system call
    // (sendmmsg), or with one sendto each when `unsupported` is set already or the system turns
    // out to have no sendmmsg. A datagram refused for a full buffer is dropped as SendToClient
    // drops it; one refused for another reason is dropped and `onError` gets its index and the
    // system's text; the rest are still sent. Each datagram leaves exactly as SendToClient would
    // send it.
    static BatchResult SendBatchToClient(int socket, std::span<const ByteSegment> datagrams,
                                         std::span<const EndPoint> endPoints, bool unsupported,
                                         const std::function<void(std::size_t index, const std::string& error)>& onError);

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
