#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace Corvane::Udp {

// An IPv4 or IPv6 address with a port, as the socket calls take and report it.
class EndPoint {
public:
    EndPoint();  // the IPv6 any address (::), port 0
    EndPoint(const sockaddr* address, socklen_t length);

    static EndPoint Any6(std::uint16_t port);
    static EndPoint Loopback4(std::uint16_t port);
    static EndPoint Loopback6(std::uint16_t port);

    int Family() const { return storage.any.sa_family; }
    std::uint16_t Port() const;
    void SetPort(std::uint16_t port);
    // The address without the port ("127.0.0.1", "::ffff:127.0.0.1", "::1").
    std::string Address() const;
    std::string ToString() const;

    // Stable 32-bit value of address and port: the connection id of a sender.
    std::int32_t GetHashCode() const;

    const sockaddr* Data() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* Data() { return reinterpret_cast<sockaddr*>(&storage); }
    socklen_t Length() const { return length; }
    void SetLength(socklen_t value) { length = value; }
    static constexpr socklen_t Capacity() { return sizeof(Storage); }

    bool operator==(const EndPoint& other) const;

private:
    // Room for the two families a UDP socket here reports, not a whole sockaddr_storage: a server
    // keeps one endpoint per connection (and one more as its table key).
    union Storage {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    Storage storage{};
    socklen_t length = 0;
};

}  // namespace Corvane::Udp
