/*
 * Forwards datagrams between loopback clients and one server while dropping and delaying them by
 * seeded random draws. One thread repeats three steps: send what is due, wait for input or the
 * next due time, then drain the readable sockets. Each drained datagram is dropped, sent at once
 * or queued by due time. Direction 0 runs towards the server and 1 back to the clients, and it
 * indexes the counters, generators and queue budgets alike. While the thread runs, callers reach
 * it through the atomic running flag and counters.
 */
#include "LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

namespace Corvane::UdpTool {

namespace {

// More than the largest UDP payload over IPv4 (65507 bytes), so a receive never cuts a datagram
// short.
constexpr size_t MAX_DATAGRAM = 65536;
constexpr int BATCH = 64;
constexpr int SOCKET_BUFFER_BYTES = 32 << 20;

// Row of the counters array; the column is the direction.
enum Counter { RECEIVED = 0, FORWARDED = 1, LOST = 2, OVERFLOWED = 3 };

// Uses the steady clock, so a change of the wall clock cannot move due times.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns a non-blocking socket that the caller must close, or -1 with the reason in error. Port 0
// lets the kernel pick a free one.
int OpenLoopbackSocket(uint16_t bindPort, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // The relay stands for the network, so its own sockets should not be where datagrams get
    // lost: ask past the system limit when allowed, else take what the limit gives.
    int size = SOCKET_BUFFER_BYTES;
    // The FORCE variant needs a privilege; the plain one works without it but is capped by the
    // system limit.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(bindPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before close, which may overwrite errno.
        error = std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The address fills the bits above the 16 of the port, so two different clients never share a key.
// Both parts stay in network byte order, which is enough for a key that is only compared and
// hashed.
uint64_t AddressKey(const sockaddr_in& address) { return (uint64_t(address.sin_addr.s_addr) << 16) | address.sin_port; }

struct Pending {
    int64_t dueNs;
    uint64_t order;  // keeps equal due times in arrival order
    uint8_t direction;
    uint32_t client;
    std::vector<uint8_t> bytes;
};

// priority_queue keeps the greatest element on top, so "greater" here means later, which puts the
// earliest due time first. Of two datagrams due at the same time, the one with the lower order
// leaves first.
struct Later {
    bool operator()(const Pending& a, const Pending& b) const {
        return a.dueNs != b.dueNs ? a.dueNs > b.dueNs : a.order > b.order;
    }
};

// The position in the upstreams vector is the client number held by byClient and Pending, so
// entries are only appended and stay until Run ends.
struct Upstream {
    int socket;
    sockaddr_in client;
};

}  // namespace

LossyRelay::LossyRelay(RelaySetting relaySetting) : setting(relaySetting) {}

LossyRelay::~LossyRelay() { Stop(); }

bool LossyRelay::Start(std::string& error) {
    if (running) {
        return true;
    }
    listenSocket = OpenLoopbackSocket(0, error);
    if (listenSocket < 0) {
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    // Must be set before the thread starts, or Run could read false and leave its loop at once.
    running = true;
    thread = std::thread([this] { Run(); });
    return true;
}

void LossyRelay::Stop() {
    // The thread is joined before the listen socket is closed, because Run uses that socket until
    // it returns. A second call finds nothing to join or close.
    if (thread.joinable()) {
        running = false;
        thread.join();
    }
    if (listenSocket >= 0) {
        ::close(listenSocket);
        listenSocket = -1;
    }
}

// Each counter is read on its own, so a snapshot taken while the relay runs need not add up:
// datagrams waiting in the queue count as received but not yet as forwarded.
RelayStats LossyRelay::Stats() const {
    RelayStats stats;
    for (int d = 0; d < 2; ++d) {
        stats.received[d] = counters[RECEIVED][d].load(std::memory_order_relaxed);
        stats.forwarded[d] = counters[FORWARDED][d].load(std::memory_order_relaxed);
        stats.lost[d] = counters[LOST][d].load(std::memory_order_relaxed);
        stats.overflowed[d] = counters[OVERFLOWED][d].load(std::memory_order_relaxed);
    }
    return stats;
}

void LossyRelay::Run() {
    // One generator per direction, so the amount of traffic one way does not change the draws of
    // the other.
    std::mt19937_64 random[2] = {std::mt19937_64(setting.seed),
                                 std::mt19937_64(setting.seed * 0x9E3779B97F4A7C15ull + 1)};
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double loss = setting.lossPercent / 100.0;
    // Half the round trip, from milliseconds to nanoseconds: 20 ms * 500000 gives 10,000,000 ns,
    // or 10 ms each way.
    const int64_t oneWayNs = int64_t(setting.roundTripMs * 500000.0);
    const int64_t jitterNs = int64_t(setting.jitterMs * 1000000.0);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(setting.targetPort);

    std::vector<Upstream> upstreams;
    std::unordered_map<uint64_t, uint32_t> byClient;
    std::priority_queue<Pending, std::vector<Pending>, Later> queue;
    size_t queuedBytes[2] = {0, 0};
    int64_t lastDue[2] = {0, 0};
    uint64_t order = 0;

    std::vector<std::vector<uint8_t>> buffers(BATCH, std::vector<uint8_t>(MAX_DATAGRAM));
    std::vector<iovec> vectors(BATCH);
    std::vector<mmsghdr> headers(BATCH);
    std::vector<sockaddr_in> senders(BATCH);

    auto count = [this](Counter counter, int direction) {
        counters[counter][direction].fetch_add(1, std::memory_order_relaxed);
    };

    auto admit = [&](uint8_t direction, uint32_t client, const uint8_t* data, size_t size) {
        count(RECEIVED, direction);
        if (loss > 0.0 && unit(random[direction]) < loss) {
            count(LOST, direction);
            return;
        }
        int64_t delay = oneWayNs;
        if (jitterNs > 0) {
            // Stretches a draw from [0, 1) to [-1, 1): with 4 ms of jitter, a draw of 0.75 adds 2
            // ms and a draw of 0.25 takes 2 ms away.
            delay += int64_t((unit(random[direction]) * 2.0 - 1.0) * double(jitterNs));
        }
        const int64_t now = NowNs();
        // Jitter larger than the one-way delay can make the sum negative; such a datagram counts
        // as due now.
        int64_t due = now + std::max<int64_t>(delay, 0);
        // Like a queue on the path: a datagram may wait longer than its draw, never overtake.
        if (setting.keepOrder) due = std::max(due, lastDue[direction]);
        // With keepOrder, a datagram that drew 105 after one due at 110 becomes due at 110 as
        // well, and the order number settles the tie in the queue.
        lastDue[direction] = due;
        // Without any delay left, the datagram goes out straight from the receive buffer, with no
        // copy and no use of the queue budget.
        if (due <= now) {
            int fd = direction == 0 ? upstreams[client].socket : listenSocket;
            const sockaddr_in& to = direction == 0 ? target : upstreams[client].client;
            if (::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
                count(FORWARDED, direction);
            } else {
                count(OVERFLOWED, direction);
            }
            return;
        }
        // The budget counts payload bytes only, and a datagram that fills it exactly still gets
        // in.
        if (queuedBytes[direction] + size > setting.queueLimitBytes) {
            count(OVERFLOWED, direction);
            return;
        }
        queuedBytes[direction] += size;
        // The bytes are copied because the next batch overwrites the receive buffer.
        queue.push(Pending{due, order++, direction, client, std::vector<uint8_t>(data, data + size)});
    };

    // Drains one socket in batches; the listen socket carries client traffic, every other
    // socket answers from the server for the client it was opened for.
    auto drain = [&](int fd, bool fromClients, uint32_t upstreamIndex) {
        for (;;) {
            // The headers are set up again before every call, since recvmmsg writes the sender's
            // address length and the message length into them.
            for (int i = 0; i < BATCH; ++i) {
                vectors[i] = {buffers[i].data(), buffers[i].size()};
                headers[i] = {};
                headers[i].msg_hdr.msg_iov = &vectors[i];
                headers[i].msg_hdr.msg_iovlen = 1;
                headers[i].msg_hdr.msg_name = &senders[i];
                headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            }
            int received = ::recvmmsg(fd, headers.data(), BATCH, MSG_DONTWAIT, nullptr);
            if (received <= 0) {
                return;
            }
            for (int i = 0; i < received; ++i) {
                size_t size = headers[i].msg_len;
                if (!fromClients) {
                    admit(1, upstreamIndex, buffers[i].data(), size);
                    continue;
                }
                uint64_t key = AddressKey(senders[i]);
                // The first datagram from a new address opens an upstream socket for it; later
                // ones find its index here.
                auto found = byClient.find(key);
                uint32_t index;
                if (found == byClient.end()) {
                    std::string ignored;
                    int upstream = OpenLoopbackSocket(0, ignored);
                    if (upstream < 0) {
                        count(OVERFLOWED, 0);
                        continue;
                    }
                    index = uint32_t(upstreams.size());
                    upstreams.push_back(Upstream{upstream, senders[i]});
                    byClient.emplace(key, index);
                } else {
                    index = found->second;
                }
                admit(0, index, buffers[i].data(), size);
            }
            // A short batch means the socket was empty. Whatever arrives after that is reported by
            // the next ppoll, so no further call is needed.
            if (received < BATCH) {
                return;
            }
        }
    };

    std::vector<pollfd> fds;
    while (running.load(std::memory_order_relaxed)) {
        int64_t now = NowNs();
        while (!queue.empty() && queue.top().dueNs <= now) {
            const Pending& next = queue.top();
            int fd = next.direction == 0 ? upstreams[next.client].socket : listenSocket;
            const sockaddr_in& to = next.direction == 0 ? target : upstreams[next.client].client;
            if (::sendto(fd, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to) >= 0) {
                count(FORWARDED, next.direction);
            } else {
                count(OVERFLOWED, next.direction);
            }
            // next refers into the queue, so its size must be taken off the budget before pop
            // destroys it.
            queuedBytes[next.direction] -= next.bytes.size();
            queue.pop();
        }

        // Sleep until the next datagram is due or something arrives, but wake regularly to
        // notice Stop.
        int64_t waitNs = 5'000'000;
        // The clock is read again because the sends above took time, and the floor of 0 keeps the
        // timeout from going negative. A datagram due in 2 ms gives a wait of 2 ms; one due in 40
        // ms still gives 5 ms.
        if (!queue.empty()) {
            waitNs = std::min<int64_t>(waitNs, std::max<int64_t>(0, queue.top().dueNs - NowNs()));
        }
        // Rebuilt each turn, as clients may have been added: entry 0 is the listen socket and
        // entry i + 1 belongs to upstreams[i].
        fds.clear();
        fds.push_back({listenSocket, POLLIN, 0});
        for (const Upstream& upstream : upstreams) {
            fds.push_back({upstream.socket, POLLIN, 0});
        }
        timespec wait{time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &wait, nullptr) <= 0) {
            continue;
        }
        // Taken before the listen socket is drained, which may append upstreams that have no entry
        // in fds yet. Those are polled from the next turn on.
        size_t upstreamCount = upstreams.size();
        if (fds[0].revents & POLLIN) {
            drain(listenSocket, true, 0);
        }
        for (size_t i = 0; i < upstreamCount; ++i) {
            if (fds[i + 1].revents & POLLIN) {
                drain(upstreams[i].socket, false, uint32_t(i));
            }
        }
    }
    // Run owns the upstream sockets, while Stop closes the listen socket. Datagrams still queued
    // at this point are discarded without being counted.
    for (const Upstream& upstream : upstreams) {
        ::close(upstream.socket);
    }
}

}  // namespace Corvane::UdpTool
