/*
 * Wraps one non-blocking IPv4 UDP socket for discovery traffic. End points hold address and port
 * in host byte order, and conversion to network order happens only next to the system calls. Open
 * must succeed before Receive or Send can do anything; on a closed socket they return an empty
 * result or false. Setup failures throw, whereas failures while sending or receiving are reported
 * through the return value.
 */
#include <corvane/net/managers/DiscoverySocket.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Corvane::Net {
namespace {

sockaddr_in ToSockAddr(const DiscoveryEndPoint& endPoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endPoint.address);
    address.sin_port = htons(endPoint.port);
    return address;
}

// Reads errno when called, so it must directly follow the failed call, with nothing between that
// could overwrite it.
[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

std::string DiscoveryEndPoint::AddressText() const {
    char text[INET_ADDRSTRLEN] = {};
    const in_addr raw{htonl(address)};
    inet_ntop(AF_INET, &raw, text, sizeof(text));
    return text;
}

std::string DiscoveryEndPoint::ToString() const { return AddressText() + ":" + std::to_string(port); }

std::optional<std::uint32_t> DiscoveryEndPoint::ParseAddress(std::string_view text) {
    if (text.empty() || text.size() >= INET_ADDRSTRLEN) return std::nullopt;
    // A string_view need not end in a zero byte, which inet_pton requires.
    const std::string copy(text);
    in_addr raw{};
    if (inet_pton(AF_INET, copy.c_str(), &raw) != 1) return std::nullopt;
    return ntohl(raw.s_addr);
}

// Closes any earlier socket first, so a failed reopening leaves this object closed rather than on
// its old port. Port 0 lets the system pick one, which localPort then reports.
void DiscoverySocket::Open(std::uint16_t port, std::uint32_t address) {
    Close();
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) ThrowErrno("discovery socket");
    const int on = 1;
    const unsigned char off = 0;
    // Without SO_BROADCAST the system refuses sends to a broadcast address. SO_REUSEADDR has to be
    // set before bind to affect it.
    if (setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0 ||
        setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        setsockopt(handle, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof(off)) != 0) {
        // Saved before the close, which may itself change errno.
        const int error = errno;
        ::close(handle);
        throw std::system_error(error, std::generic_category(), "discovery socket options");
    }
    const sockaddr_in local = ToSockAddr({address, port});
    if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int error = errno;
        ::close(handle);
        throw std::system_error(error, std::generic_category(), "discovery bind to port " + std::to_string(port));
    }
    // Stored only after every step has succeeded; until then the failure paths above close the
    // local handle themselves.
    fd = handle;
}

void DiscoverySocket::Close() {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a second Close harmless and marks the socket closed for the other
    // methods.
    fd = -1;
}

std::uint16_t DiscoverySocket::localPort() const {
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

std::optional<DiscoverySocket::Received> DiscoverySocket::Receive(std::span<std::uint8_t> buffer) {
    if (fd < 0) return std::nullopt;
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    // MSG_TRUNC makes the result the datagram's real size, so oversized junk is recognised.
    const ssize_t got =
        recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    // Nothing waiting and a real error both end here, so a caller can't tell them apart. An empty
    // datagram gives 0 and is still returned, with size 0.
    if (got < 0) return std::nullopt;
    Received received;
    // With a 64-byte buffer and a 200-byte datagram, got is 200, truncated is true and size is 64,
    // so size never runs past the buffer.
    received.truncated = static_cast<std::size_t>(got) > buffer.size();
    received.size = received.truncated ? buffer.size() : static_cast<std::size_t>(got);
    received.from = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    return received;
}

bool DiscoverySocket::Send(std::span<const std::uint8_t> datagram, const DiscoveryEndPoint& to) {
    if (fd < 0) return false;
    const sockaddr_in target = ToSockAddr(to);
    const ssize_t sent = sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    // A full send buffer gives -1 and therefore false; the datagram is neither queued nor retried
    // here.
    return sent == static_cast<ssize_t>(datagram.size());
}

}  // namespace Corvane::Net
