#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/udp/ByteSegment.h>
#include <corvane/udp/EndPoint.h>

namespace Corvane::Udp {

// Little-endian byte routines of the wire format, the session constants and the size rules.
// The encoders write into buffers this library sized; the decoders read bytes from outside and
// check bounds themselves.
class Helper {
public:
    // A ping each way per second keeps NAT bindings open and lets silence be noticed well
    // inside the session timeout.
    static constexpr std::uint32_t PING_INTERVAL_MS = 1000;
    // Segments buffered in the ARQ layer at which a peer gives up: the other side is not keeping
    // up, and buffering more would only grow memory and latency.
    static constexpr std::int32_t QUEUE_DISCONNECT_SEGMENTS = 10000;
    // Bytes in front of every datagram's content: the channel byte, then the cookie.
    static constexpr int CHANNEL_HEADER_BYTES = 1;
    static constexpr int COOKIE_HEADER_BYTES = 4;
    static constexpr int METADATA_BYTES = CHANNEL_HEADER_BYTES + COOKIE_HEADER_BYTES;

    static int Encode8u(std::uint8_t* p, int offset, std::uint8_t value) {
        p[offset] = value;
        return 1;
    }
    static int Encode16U(std::uint8_t* p, int offset, std::uint16_t value) {
        p[offset] = static_cast<std::uint8_t>(value);
        p[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return 2;
    }
    static int Encode32U(std::uint8_t* p, int offset, std::uint32_t value) {
        p[offset] = static_cast<std::uint8_t>(value);
        p[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        p[offset + 2] = static_cast<std::uint8_t>(value >> 16);
        p[offset + 3] = static_cast<std::uint8_t>(value >> 24);
        return 4;
    }
    // Decoders of outside bytes: each reads a value only when it lies wholly inside `data` and
    // returns false otherwise (with `value` untouched), so no caller can read past a datagram.
    [[nodiscard]] static bool Decode8u(ByteSegment data, std::size_t offset, std::uint8_t& value) {
        if (!Fits(data, offset, 1)) return false;
        value = data[offset];
        return true;
    }
    [[nodiscard]] static bool Decode16U(ByteSegment data, std::size_t offset, std::uint16_t& value) {
        if (!Fits(data, offset, 2)) return false;
        value = static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
        return true;
    }
    [[nodiscard]] static bool Decode32U(ByteSegment data, std::size_t offset, std::uint32_t& value) {
        if (!Fits(data, offset, 4)) return false;
        value = static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                (static_cast<std::uint32_t>(data[offset + 3]) << 24);
        return true;
    }
    // The channel byte and the cookie field in front of every datagram; false for fewer than
    // METADATA_BYTES bytes.
    [[nodiscard]] static bool DecodeMetadata(ByteSegment datagram, std::uint8_t& channel, std::uint32_t& cookie) {
        return Decode8u(datagram, 0, channel) && Decode32U(datagram, CHANNEL_HEADER_BYTES, cookie);
    }
    // The data of a Handshake message: exactly one 4-byte cookie (anything else is refused).
    [[nodiscard]] static bool DecodeHandshake(ByteSegment data, std::uint32_t& cookie) {
        return data.size() == COOKIE_HEADER_BYTES && Decode32U(data, 0, cookie);
    }

    // A positive (or the most negative) 32-bit value from the system's secure random source.
    static std::int32_t GenerateCookie();
    // Milliseconds of the steady clock (the default clock of peers, clients and servers).
    static std::uint64_t SteadyMs();
    // Fills `size` bytes from the system's secure random source.
    static void SecureRandom(void* target, std::size_t size);
    // Text of the exception being handled (call only inside a catch block).
    static std::string ExceptionText();

    // True when `width` bytes at `offset` lie inside `data` (no overflow for any offset).
    static bool Fits(ByteSegment data, std::size_t offset, std::size_t width) {
        return offset <= data.size() && data.size() - offset >= width;
    }

    // Largest unreliable message: one datagram minus the channel byte and the cookie.
    static std::int32_t UnreliableSize(std::int32_t maxTransferUnit);
    // Largest reliable message: header byte plus data stays within 254 fragments and below the
    // receive window, so the ARQ layer never refuses it for size.
    static std::int32_t ReliableSize(std::int32_t maxTransferUnit, std::uint32_t receivePacketSize);

    // Resolves a host name or address literal; false (with an error line) when nothing came back.
    static bool TryGetAddress(const std::string& host, std::vector<EndPoint>& addresses);
};

}  // namespace Corvane::Udp
