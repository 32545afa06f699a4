#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/udp/EndPoint.h>

namespace Corvane::Udp {

// Little-endian byte routines of the wire format, the session constants and the size rules.
// The decoders do not check bounds: their callers check the length before decoding.
class Helper {
public:
    static constexpr std::uint32_t PING_INTERVAL = 1000;                 // ms between pings
    static constexpr std::int32_t QUEUE_DISCONNECTED_THRESHOLD = 10000;  // buffered segments at which a peer gives up
    static constexpr int METADATA_SIZE = 5;                              // channel byte + cookie
    static constexpr int CHANNEL_HEADER_SIZE = 1;
    static constexpr int COOKIE_HEADER_SIZE = 4;

    static int Encode8u(std::uint8_t* p, int offset, std::uint8_t value) {
        p[offset] = value;
        return 1;
    }
    static int Decode8u(const std::uint8_t* p, int offset, std::uint8_t& value) {
        value = p[offset];
        return 1;
    }
    static int Encode16U(std::uint8_t* p, int offset, std::uint16_t value) {
        p[offset] = static_cast<std::uint8_t>(value);
        p[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return 2;
    }
    static int Decode16U(const std::uint8_t* p, int offset, std::uint16_t& value) {
        value = static_cast<std::uint16_t>(p[offset] | (p[offset + 1] << 8));
        return 2;
    }
    static int Encode32U(std::uint8_t* p, int offset, std::uint32_t value) {
        p[offset] = static_cast<std::uint8_t>(value);
        p[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        p[offset + 2] = static_cast<std::uint8_t>(value >> 16);
        p[offset + 3] = static_cast<std::uint8_t>(value >> 24);
        return 4;
    }
    static int Decode32U(const std::uint8_t* p, int offset, std::uint32_t& value) {
        value = static_cast<std::uint32_t>(p[offset]) | (static_cast<std::uint32_t>(p[offset + 1]) << 8) |
                (static_cast<std::uint32_t>(p[offset + 2]) << 16) | (static_cast<std::uint32_t>(p[offset + 3]) << 24);
        return 4;
    }

    // A positive (or the most negative) 32-bit value from the system's secure random source.
    static std::int32_t GenerateCookie();
    // Milliseconds of the steady clock (the default clock of peers, clients and servers).
    static std::uint64_t SteadyMs();
    // Fills `size` bytes from the system's secure random source.
    static void SecureRandom(void* target, std::size_t size);
    // Text of the exception being handled (call only inside a catch block).
    static std::string ExceptionText();

    // Largest unreliable message: one datagram minus the channel byte and the cookie.
    static std::int32_t UnreliableSize(std::int32_t maxTransferUnit);
    // Largest reliable message: header byte plus data stays within 254 fragments and below the
    // receive window, so the ARQ layer never refuses it for size.
    static std::int32_t ReliableSize(std::int32_t maxTransferUnit, std::uint32_t receivePacketSize);

    // Resolves a host name or address literal; false (with an error line) when nothing came back.
    static bool TryGetAddress(const std::string& host, std::vector<EndPoint>& addresses);
};

}  // namespace Corvane::Udp
