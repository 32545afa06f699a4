/*
 * Wraps the socket calls for sending, receiving and waiting, one datagram at a time or in batches.
 * Each send and receive makes its call without blocking and then sorts the outcome: done, nothing
 * possible right now, or a real failure with its text. The single calls set the caller's `error`
 * only for a real failure and do not clear it, so it should be empty beforehand. Batch sending
 * falls back to the single send when the system lacks the batch call.
 */
#include <corvane/udp/Extensions.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <corvane/udp/Log.h>

namespace Corvane::Udp {

namespace {

// Codes that mean "not now" rather than "broken". Full system buffers (ENOBUFS) and an
// interrupting signal (EINTR) are included, so neither surfaces as an error text.
bool WouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == ENOBUFS || code == EINTR; }

std::string FixedTwo(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

}  // namespace

void Extensions::SetBufferSize(int socket, std::int32_t sendSize, std::int32_t receiveSize) {
    const int flags = fcntl(socket, F_GETFL, 0);
    // The existing flags are kept and the non-blocking bit is added; setting that bit alone would
    // clear the others.
    if (flags >= 0) fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    int sendBefore = 0;
    int receiveBefore = 0;
    socklen_t length = sizeof(int);
    getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBefore, &length);
    // getsockopt overwrites the length with the size it returned, so it is set again before the
    // second call.
    length = sizeof(int);
    getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBefore, &length);
    const int sendResult = setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendSize, sizeof(sendSize));
    const int receiveResult = setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveSize, sizeof(receiveSize));
    if (sendResult != 0 || receiveResult != 0) {
        const auto quotient = [](int before, std::int32_t requested) {
            // A requested size of 0 is answered with 0.0, since dividing by it is undefined.
            return requested != 0 ? static_cast<double>(before / requested) : 0.0;
        };
        LogLine::Info("发送缓存: " + std::to_string(sendSize) + " => " + std::to_string(sendBefore) + " : " +
                      FixedTwo(quotient(sendBefore, sendSize)));
        LogLine::Info("接收缓存: " + std::to_string(receiveSize) + " => " + std::to_string(receiveBefore) + " : " +
                      FixedTwo(quotient(receiveBefore, receiveSize)));
    }
}

bool Extensions::WaitReadable(int socket, std::uint32_t timeoutMs) {
    // poll takes a signed int and treats a negative value as "wait forever". Without the cap,
    // 0xFFFFFFFF ms would become -1 and never time out; with it the wait is 2147483647 ms.
    const int wait = static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF));
    if (socket < 0) {
        ::poll(nullptr, 0, wait);
        return false;
    }
    pollfd descriptor{socket, POLLIN, 0};
    // A pending socket error also counts as readable, so the caller goes on to a receive call,
    // which collects and reports the error instead of leaving it to wake every poll.
    return ::poll(&descriptor, 1, wait) > 0 && (descriptor.revents & (POLLIN | POLLERR)) != 0;
}

bool Extensions::SendToServer(int socket, ByteSegment data, std::string& error) {
    // No destination is passed, so the socket must already be connected to the server.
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
    // With a 1200-byte buffer, a 1500-byte datagram returns 1500 and is marked truncated. An empty
    // datagram is valid in UDP and also gives empty `data`, so only `truncated` tells the two
    // apart.
    truncated = static_cast<std::size_t>(got) > buffer.size();
    data = truncated ? ByteSegment() : ByteSegment(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

bool Extensions::ReceiveFormClient(int socket, std::span<std::uint8_t> buffer, ByteSegment& data, EndPoint& endPoint,
                                   bool& truncated, std::string& error) {
    // Goes in as the room available for the sender's address and comes back as the size written,
    // which the endpoint must then take over.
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

std::size_t Extensions::ReceiveBatchFormClient(int socket, std::span<std::uint8_t> buffer, std::size_t slot,
                                               std::span<EndPoint> senders, std::span<std::size_t> lengths,
                                               std::string& error) {
    constexpr std::size_t MAX_BATCH_DATAGRAMS = 64;
    // The smallest limit wins, so no array is overrun: 6000 bytes of buffer with 1500-byte slots
    // allow 4 datagrams even if 64 senders fit. `slot` must not be 0, as it is a divisor.
    const std::size_t count = std::min({senders.size(), lengths.size(), buffer.size() / slot, MAX_BATCH_DATAGRAMS});
    if (count == 0) return 0;
    iovec vectors[MAX_BATCH_DATAGRAMS];
    mmsghdr headers[MAX_BATCH_DATAGRAMS];
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i] = {buffer.data() + i * slot, slot};
        headers[i] = {};
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
        // The system writes the sender straight into the caller's endpoint; its length follows
        // after the call.
        headers[i].msg_hdr.msg_name = senders[i].Data();
        headers[i].msg_hdr.msg_namelen = EndPoint::Capacity();
    }
    const int got = ::recvmmsg(socket, headers, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        if (!WouldBlock(errno)) error = std::strerror(errno);
        return 0;
    }
    for (int i = 0; i < got; ++i) {
        senders[static_cast<std::size_t>(i)].SetLength(headers[i].msg_hdr.msg_namelen);
        // Truncation is read from each message's own flags here, because MSG_TRUNC is not passed
        // in and `msg_len` then counts only the bytes stored.
        lengths[static_cast<std::size_t>(i)] =
            (headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0 ? TRUNCATED : headers[i].msg_len;
    }
    return static_cast<std::size_t>(got);
}

Extensions::BatchResult Extensions::SendBatchToClient(
    int socket, std::span<const ByteSegment> datagrams, std::span<const EndPoint> endPoints, bool unsupported,
    const std::function<void(std::size_t index, const std::string& error)>& onError) {
    BatchResult result;
    result.unsupported = unsupported;
    const std::size_t count = std::min(datagrams.size(), endPoints.size());
    // One set of headers per thread, grown to the largest batch and kept: servers run on one
    // thread each, and a batch is built and sent within this call.
    thread_local std::vector<mmsghdr> headers;
    thread_local std::vector<iovec> vectors;
    // Everything before `next` has been sent or dropped. Both loops keep to this, so the fallback
    // resumes where batching stopped and nothing goes out twice.
    std::size_t next = 0;
    while (next < count && !result.unsupported) {
        // 2500 datagrams go out as 1024, 1024 and 452 if each call takes all it is offered.
        const std::size_t size = std::min(count - next, MAX_SEND_BATCH_DATAGRAMS);
        // Both vectors grow together, and before any pointer is stored: a resize after the headers
        // point into `vectors` would leave them dangling.
        if (headers.size() < size) {
            headers.resize(size);
            vectors.resize(size);
        }
        for (std::size_t i = 0; i < size; ++i) {
            const ByteSegment datagram = datagrams[next + i];
            vectors[i] = {const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
            headers[i] = {};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = const_cast<sockaddr*>(endPoints[next + i].Data());
            headers[i].msg_hdr.msg_namelen = endPoints[next + i].Length();
        }
        const int sent = ::sendmmsg(socket, headers.data(), static_cast<unsigned>(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        ++result.calls;
        if (sent > 0) {
            // The system may accept only part of a batch. If 4 of 10 go through, the next round
            // starts at index 4, and an error there then belongs to that datagram.
            next += static_cast<std::size_t>(sent);
            continue;
        }
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        if (sent < 0 && code == ENOSYS) {
            --result.calls;  // nothing went through this call
            result.unsupported = true;
            break;
        }
        // The datagram at the front was refused: drop it (as a single send would) and go on.
        ++result.dropped;
        if (sent < 0 && !WouldBlock(code) && onError) onError(next, std::strerror(code));
        // Stepping past the refused datagram guarantees progress; otherwise one bad destination
        // would hold the loop forever.
        ++next;
    }
    for (; next < count; ++next) {
        std::string error;
        ++result.calls;
        if (!SendToClient(socket, datagrams[next], endPoints[next], error)) {
            ++result.dropped;
            if (!error.empty() && onError) onError(next, error);
        }
    }
    return result;
}

}  // namespace Corvane::Udp
