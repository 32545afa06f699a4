#pragma once
// DiscoverySocket: the IPv4 UDP socket of LAN discovery, non-blocking, broadcast-enabled and with
// multicast loopback off. Discovery owns at most two (the answering and the searching side) and
// polls them from the main thread, so nothing here blocks or spawns threads. Every call reports
// failure by its result, never by throwing, except Open, which throws std::system_error so that
// the caller can log the reason.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Corvane::Net {

/// An IPv4 address and port in host byte order.
struct DiscoveryEndPoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    /// Dotted form of the address alone ("127.0.0.1").
    [[nodiscard]] std::string AddressText() const;
    /// "127.0.0.1:47777".
    [[nodiscard]] std::string ToString() const;
    /// A dotted IPv4 literal (no host names); none when `text` is not one.
    static std::optional<std::uint32_t> ParseAddress(std::string_view text);

    friend bool operator==(const DiscoveryEndPoint&, const DiscoveryEndPoint&) = default;
};

class DiscoverySocket {
public:
    DiscoverySocket() = default;
    DiscoverySocket(const DiscoverySocket&) = delete;
    DiscoverySocket& operator=(const DiscoverySocket&) = delete;
    ~DiscoverySocket() { Close(); }

    /// Opens a socket bound to `address`:`port` (0.0.0.0 and port 0: any address, any free port).
    /// The port may be shared with other listeners on the same machine (several servers answer
    /// one broadcast).
    void Open(std::uint16_t port, std::uint32_t address = 0);
    void Close();
    [[nodiscard]] bool isOpen() const { return fd >= 0; }
    /// The port the socket is bound to (0 when closed).
    [[nodiscard]] std::uint16_t localPort() const;

    struct Received {
        /// Bytes copied into the buffer.
        std::size_t size = 0;
        /// Whether the datagram was larger than the buffer (its tail was discarded).
        bool truncated = false;
        DiscoveryEndPoint from;
    };
    /// The next waiting datagram, none when there is none (or on an error).
    std::optional<Received> Receive(std::span<std::uint8_t> buffer);
    /// Sends one datagram; false when the system refused it.
    bool Send(std::span<const std::uint8_t> datagram, const DiscoveryEndPoint& to);

private:
    int fd = -1;
};

}  // namespace Corvane::Net
