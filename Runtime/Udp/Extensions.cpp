#include "Udp/Extensions.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Udp/Log.h"

namespace Corvane::Udp {

namespace {

bool WouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS || code == EINTR; }

std::string FixedTwo(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

}  // namespace

void Extensions::SetBufferSize(int socket, std::int32_t sendSize, std::int32_t receiveSize) {
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags >= 0) fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int sendBefore = 0;
    int receiveBefore = 0;
    socklen_t length = sizeof(int);
    getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBefore, &length);
    length = sizeof(int);
    getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBefore, &length);
    const int sendResult = setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof(sendSize));
    const int receiveResult = setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveSize, sizeof(receiveSize));
    if (sendResult != 0 || receiveResult != 0) {
        const auto quotient = [](int before, std::int32_t requested) {
            return requested != 0 ? static_cast<double>(before / requested) : 0.0;
        };
        LogLine::Info("发送缓存: " + std::to_string(sendSize) + " => " + std::to_string(sendBefore) + " : " +
                      FixedTwo(quotient(sendBefore, sendSize)));
        LogLine::Info("接收缓存: " + std::to_string(receiveSize) + " => " + std::to_string(receiveBefore) + " : " +
                      FixedTwo(quotient(receiveBefore, receiveSize)));
    }
}

bool Extensions::SendToServer(int socket, ByteSegment data, std::string& error) {
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return true;
    if (!WouldBlock(errno)) error = std::strerror(errno);
    return false;
}

bool Extensions::SendToClient(int socket, ByteSegment data, const EndPoint& endPoint, std::string& error) {
    const ssize_t sent =
        ::sendto(socket, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL, endPoint.Data(), endPoint.Length());
    if (sent >= 0) return true;
    if (!WouldBlock(errno)) error = std::strerror(errno);
    return false;
}

bool Extensions::ReceiveFormServer(int socket, std::span<std::uint8_t> buffer, ByteSegment& data, bool& truncated,
                                   std::string& error) {
    // MSG_TRUNC makes the call report the datagram's real length even when it did not fit.
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) {
        if (!WouldBlock(errno)) error = std::strerror(errno);
        return false;
    }
    truncated = static_cast<std::size_t>(got) > buffer.size();
    data = truncated ? ByteSegment() : ByteSegment(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

bool Extensions::ReceiveFormClient(int socket, std::span<std::uint8_t> buffer, ByteSegment& data, EndPoint& endPoint,
                                   bool& truncated, std::string& error) {
    socklen_t length = EndPoint::Capacity();
    const ssize_t got =
        ::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC, endPoint.Data(), &length);
    if (got < 0) {
        if (!WouldBlock(errno)) error = std::strerror(errno);
        return false;
    }
    endPoint.SetLength(length);
    truncated = static_cast<std::size_t>(got) > buffer.size();
    data = truncated ? ByteSegment() : ByteSegment(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

}  // namespace Corvane::Udp
