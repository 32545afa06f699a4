/*
 * Keeps a socket address in the raw form the system calls use and interprets it by its family
 * field. That field decides which view of the shared storage is read, so it has to be set before a
 * port or address is asked for. Ports and IPv4 addresses stay in network byte order inside and are
 * converted only at the edges. Hashing and equality look at the same fields, so an endpoint can
 * serve as a table key.
 */
#include <corvane/udp/EndPoint.h>

#include <arpa/inet.h>

#include <cstring>

namespace Corvane::Udp {

EndPoint::EndPoint() {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    length = sizeof(sockaddr_in6);
}

EndPoint::EndPoint(const sockaddr* address, socklen_t addressLength) {
    // A null, empty or oversized address falls back to the IPv6 any address with port 0. The size
    // check also keeps the copy below inside the storage, which holds no more than the largest
    // member of the union.
    if (address == nullptr || addressLength <= 0 || addressLength > static_cast<socklen_t>(sizeof(storage))) {
        *this = EndPoint();
        return;
    }
    std::memcpy(&storage, address, static_cast<std::size_t>(addressLength));
    length = addressLength;
}

EndPoint EndPoint::Any6(std::uint16_t port) {
    EndPoint endPoint;
    // The default constructor has already set the IPv6 family, without which SetPort would change
    // nothing.
    endPoint.SetPort(port);
    return endPoint;
}

EndPoint EndPoint::Loopback4(std::uint16_t port) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(port);
    return EndPoint(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
}

EndPoint EndPoint::Loopback6(std::uint16_t port) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    return EndPoint(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
}

std::uint16_t EndPoint::Port() const {
    if (storage.any.sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (storage.any.sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    // Any other family has no port to read, so it reports 0, just as SetPort leaves it unchanged.
    return 0;
}

void EndPoint::SetPort(std::uint16_t port) {
    if (storage.any.sa_family == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(port);
    if (storage.any.sa_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(port);
}

std::string EndPoint::Address() const {
    // Sized for the longest IPv6 text, which also covers IPv4; for another family it stays an
    // empty string.
    char text[INET6_ADDRSTRLEN] = {0};
    if (storage.any.sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof(text));
    } else if (storage.any.sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof(text));
    }
    return text;
}

std::string EndPoint::ToString() const {
    if (storage.any.sa_family == AF_INET6) return "[" + Address() + "]:" + std::to_string(Port());
    return Address() + ":" + std::to_string(Port());
}

std::int32_t EndPoint::GetHashCode() const {
    // FNV-1a over family, address bytes and port: stable for the life of the process and beyond.
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 16777619u;
        }
    };
    const std::uint16_t family = storage.any.sa_family;
    mix(&family, sizeof(family));
    if (storage.any.sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
        mix(&v4->sin_addr, sizeof(v4->sin_addr));
        mix(&v4->sin_port, sizeof(v4->sin_port));
    } else if (storage.any.sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
        mix(&v6->sin6_addr, sizeof(v6->sin6_addr));
        mix(&v6->sin6_port, sizeof(v6->sin6_port));
        // Link-local addresses can repeat on different interfaces, so the scope tells them apart.
        // Flow information is left out here and in operator==, so it never splits one sender into
        // two.
        mix(&v6->sin6_scope_id, sizeof(v6->sin6_scope_id));
    }
    return static_cast<std::int32_t>(hash);
}

// Endpoints that compare equal must also hash equal: whatever is compared here for IPv4 and IPv6
// has to match what GetHashCode mixes in. An IPv4 address and its IPv6-mapped form differ by
// family and are not equal.
bool EndPoint::operator==(const EndPoint& other) const {
    if (storage.any.sa_family != other.storage.any.sa_family) return false;
    if (storage.any.sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&storage);
        const auto* b = reinterpret_cast<const sockaddr_in*>(&other.storage);
        return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
    }
    if (storage.any.sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&storage);
        const auto* b = reinterpret_cast<const sockaddr_in6*>(&other.storage);
        return a->sin6_port == b->sin6_port && a->sin6_scope_id == b->sin6_scope_id &&
               std::memcmp(&a->sin6_addr, &b->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return length == other.length && std::memcmp(&storage, &other.storage, length) == 0;
}

}  // namespace Corvane::Udp
