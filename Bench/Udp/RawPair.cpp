/*
 * Moves datagrams between two non-blocking UDP sockets on loopback. Listen must come first, since
 * it binds the receiver to a port the kernel picks; Connect then aims the sender at that port or
 * at a relay in front of it. From there on everything is polled: Send and SenderReceive work the
 * sender socket, while ReceiverTurn drains the other one in batches, passes each datagram to
 * onDeliver and, with echo set, returns it to its source address.
 */
#include "RawPair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace Corvane::Bench {

namespace {

constexpr int BATCH = 64;
// Same socket buffer request as the reliable transports get.
constexpr int SOCKET_BUFFER_BYTES = 7361536;

int OpenSocket(std::string& error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    int size = SOCKET_BUFFER_BYTES;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    return fd;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

RawPair::RawPair() : buffers(BATCH, std::vector<uint8_t>(2048)) {}

// A descriptor of -1 was never opened. When bind or connect fails, the open socket stays in its
// field and is closed here.
RawPair::~RawPair() {
    if (receiverSocket >= 0) {
        ::close(receiverSocket);
    }
    if (senderSocket >= 0) {
        ::close(senderSocket);
    }
}

bool RawPair::Listen(std::string& error) {
    receiverSocket = OpenSocket(error);
    if (receiverSocket < 0) {
        return false;
    }
    sockaddr_in address = Loopback(0);
    if (::bind(receiverSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        return false;
    }
    // Port 0 was requested, so the real port is known only after bind and has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(receiverSocket, reinterpret_cast<sockaddr*>(&address), &length);
    receiverPort = ntohs(address.sin_port);
    return true;
}

bool RawPair::Connect(uint16_t relayPort, std::string& error) {
    senderSocket = OpenSocket(error);
    if (senderSocket < 0) {
        return false;
    }
    sockaddr_in address = Loopback(relayPort);
    // On UDP this exchanges no packets; it fixes the peer, so send needs no address and recv takes
    // datagrams from that peer only.
    if (::connect(senderSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = std::string("connect: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// A full socket buffer yields false at once instead of blocking, and nothing is queued for a later
// retry.
bool RawPair::Send(const uint8_t* data, size_t size) {
    return ::send(senderSocket, data, size, MSG_DONTWAIT) == ssize_t(size);
}

void RawPair::SenderReceive() {
    if (!echo || senderSocket < 0) return;
    uint8_t buffer[2048];
    for (ssize_t got; (got = ::recv(senderSocket, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        if (onEcho) onEcho(buffer, size_t(got));
    }
}

void RawPair::ReceiverTurn() {
    iovec vectors[BATCH];
    mmsghdr headers[BATCH];
    sockaddr_in from[BATCH];
    for (;;) {
        // Headers are rebuilt every round because recvmmsg overwrites the address lengths with its
        // results.
        for (int i = 0; i < BATCH; ++i) {
            vectors[i] = {buffers[i].data(), buffers[i].size()};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &from[i];
            headers[i].msg_hdr.msg_namelen = sizeof(from[i]);
        }
        int received = ::recvmmsg(receiverSocket, headers, BATCH, MSG_DONTWAIT, nullptr);
        if (received <= 0) {
            return;
        }
        for (int i = 0; i < received; ++i) {
            if (onDeliver) {
                onDeliver(buffers[i].data(), headers[i].msg_len);
            }
            if (echo) {
                ::sendto(receiverSocket, buffers[i].data(), headers[i].msg_len, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from[i]), headers[i].msg_hdr.msg_namelen);
            }
        }
        // A short batch means the queue was drained: 150 waiting datagrams arrive as 64, 64 and
        // 22, then the turn ends.
        if (received < BATCH) {
            return;
        }
    }
}

}  // namespace Corvane::Bench
