#include "HardeningBench.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bench/Support/ProcessMemory.h"
#include "IdleBench.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Server.h>

namespace Corvane::Bench {

namespace {

using Clock = std::chrono::steady_clock;

// Nearest-rank percentile, taking a copy because it sorts. Five values at 0.5 give ceil(2.5) = 3,
// the third smallest, at index 2. The clamp keeps a fraction of 0 on the first value, and an empty
// list gives 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Gets a real first datagram without a socket: the peer's output callback copies what it would
// have sent into a vector. Handshake prepares the message and AfterUpdate flushes it, so both
// calls are needed.
std::vector<uint8_t> ClientHandshake() {
    std::vector<uint8_t> first;
    Udp::Peer peer(
        Udp::Setting(), 0, [] {}, [] {}, [&](Udp::ByteSegment d) { first.assign(d.begin(), d.end()); }, {});
    peer.Handshake();
    peer.AfterUpdate();
    return first;
}

// Gives each index its own loopback source. Index 0 has host part 2 and port 10000, index 49999
// has port 59999, and index 50000 starts again at port 10000 with host part 3. Distinct sources
// matter because the server is meant to see separate peers.
Udp::EndPoint Spoofed(uint32_t index) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(0x7F000000u | (2 + index / 50000));
    v4.sin_port = htons(uint16_t(10000 + index % 50000));
    return Udp::EndPoint(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
}

// Echo round trips of 100-byte reliable messages at 200 Hz, with `blasters` threads flooding the
// server's port with junk meanwhile. The server runs on its own thread, as on its own machine.
std::vector<double> EchoRoundTrips(double seconds, int blasters, uint64_t& junkSent) {
    std::atomic<bool> stop{false};
    std::atomic<uint16_t> port{0};
    std::thread serverThread([&] {
        // Declared before it is created so that the message callback can hold a reference to the
        // pointer and answer through it.
        std::unique_ptr<Udp::Server> server;
        server = std::make_unique<Udp::Server>(
            Udp::Setting(), [](int32_t) {}, [](int32_t, Udp::DisconnectReason) {},
            [&server](int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
                server->Send(id, message, channel);
            });
        server->Connect("127.0.0.1", 0);
        // Storing the port also tells the calling thread that the server is up; that thread waits
        // for a value other than 0.
        port = server->GetPort();
        // A dedicated server's loop: a turn that read nothing sleeps a little; under a flood the
        // receive budget ends each turn's reading so that the flush runs, and the next turn follows.
        while (!stop) {
            // Comparing the counter before and after the turn shows whether anything was read.
            const uint64_t before = server->GetStatistics().datagramsReceived;
            server->EarlyUpdate();
            server->AfterUpdate();
            if (server->GetStatistics().datagramsReceived == before) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    while (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Udp::EndPoint target = Udp::EndPoint::Loopback4(port);
    std::atomic<uint64_t> junk{0};
    std::vector<std::thread> blasting;
    for (int b = 0; b < blasters; ++b) {
        blasting.emplace_back([&] {
            const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
            std::vector<uint8_t> datagram(64, 1);
            // Each thread counts locally and adds its total once at the end, so the threads don't
            // contend for the shared counter during the flood.
            uint64_t count = 0;
            while (!stop) {
                // Changes one byte from datagram to datagram, so that neighbours aren't identical;
                // the value repeats after 256 sends.
                datagram[9] = uint8_t(count);
                if (::sendto(raw, datagram.data(), datagram.size(), 0, target.Data(), target.Length()) > 0) ++count;
            }
            junk += count;
            ::close(raw);
        });
    }
    std::vector<double> roundTrips;
    bool connected = false;
    Udp::Client client(
        Udp::Setting(), [&] { connected = true; }, [&](Udp::DisconnectReason) { connected = false; },
        [&](Udp::ByteSegment message, Udp::Channel) {
            int64_t sentNs = 0;
            // The echo brings back the send time in its first 8 bytes, so no table of pending
            // messages is needed. memcpy avoids an unaligned read. Both times come from the same
            // steady clock, and the division by 1e6 turns nanoseconds into milliseconds.
            std::memcpy(&sentNs, message.data(), sizeof sentNs);
            const int64_t nowNs = Clock::now().time_since_epoch().count();
            roundTrips.push_back(double(nowNs - sentNs) / 1e6);
        });
    client.Connect("127.0.0.1", port);
    const auto connectLimit = Clock::now() + std::chrono::seconds(30);
    // If the handshake doesn't finish within 30 s, the sending loop is skipped and the result
    // stays empty, which the caller prints as a ratio of n/a.
    while (!connected && Clock::now() < connectLimit) {
        client.EarlyUpdate();
        client.AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint8_t> message(100, 0x5A);
    const auto period = std::chrono::milliseconds(5);
    auto next = Clock::now();
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    // Sending stops at `end`, but the loop runs 2 s longer so that late echoes are still counted;
    // under a flood these are the slow ones that make up the high percentiles.
    while (connected && Clock::now() < end + std::chrono::seconds(2)) {
        client.EarlyUpdate();
        if (Clock::now() < end && Clock::now() >= next) {
            const int64_t nowNs = Clock::now().time_since_epoch().count();
            std::memcpy(message.data(), &nowNs, sizeof nowNs);
            client.Send(message, Udp::Channel::Reliable);
            // Stepping from the planned time, not from now, keeps the mean rate at 200 Hz. After a
            // stall the loop catches up with one message per turn.
            next += period;
        }
        client.AfterUpdate();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The flag ends the server's and the blasters' loops. The junk total is complete only after
    // the joins, because each blaster adds its count as it finishes.
    stop = true;
    for (auto& thread : blasting) thread.join();
    serverThread.join();
    junkSent = junk;
    return roundTrips;
}

// The parent's byte to the flood's child process: 1 it wrote one, -1 it closed the pipe, 0 nothing yet.
int PollParent(int fd) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval zero{};
    // A closed pipe counts as readable, and the read below then returns 0, which tells closing
    // apart from silence. An error of select is treated like no news.
    if (select(fd + 1, &set, nullptr, nullptr, &zero) <= 0) return 0;
    char byte;
    return ::read(fd, &byte, 1) == 1 ? 1 : -1;
}

struct FloodFigures {
    double rssGrowth = -1;      // server's peak RSS during the flood minus its RSS before
    uint64_t answered = 0;      // handshakes the server answered
    uint64_t received = 0;      // datagrams it read
    uint64_t connections = 0;   // sessions at the end
    uint64_t unprovenSent = 0;  // bytes sent to senders that never proved their address
    uint64_t unprovenReceived = 0;
};

// Well-formed handshakes from `threads` threads as fast as they can send (from 16 sockets each,
// so the answers spread over many ports), while 20 new clients connect. The server runs in a
// child process so that only its memory counts.
void HandshakeFlood(double seconds, int threads) {
    constexpr int clientCount = 20;
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        Udp::Log::Info = nullptr;
        Udp::Log::Warn = nullptr;
        Udp::Server server(
            Udp::Setting(), [](int32_t) {}, [](int32_t, Udp::DisconnectReason) {}, {});
        server.Connect("127.0.0.1", 0);
        for (int i = 0; i < 200; ++i) {
            server.EarlyUpdate();
            server.AfterUpdate();
        }
        const double before = ResidentBytes();
        const uint16_t port = server.GetPort();
        if (::write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
        // A dedicated server's loop, as in the echo case.
        for (;;) {
            const uint64_t read = server.GetStatistics().datagramsReceived;
            server.EarlyUpdate();
            server.AfterUpdate();
            const int parent = PollParent(toChild[0]);
            if (parent < 0) break;
            if (parent > 0) {
                FloodFigures figures;
                figures.rssGrowth = PeakResidentBytes() - before;
                const auto& statistics = server.GetStatistics();
                figures.answered = statistics.handshakesAnswered;
                figures.received = statistics.datagramsReceived;
                figures.connections = server.ConnectionCount();
                figures.unprovenSent = statistics.unprovenBytesSent;
                figures.unprovenReceived = statistics.unprovenBytesReceived;
                if (::write(toParent[1], &figures, sizeof figures) != sizeof figures) break;
            }
            if (server.GetStatistics().datagramsReceived == read)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        _exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    uint16_t port = 0;
    if (::read(toParent[0], &port, sizeof port) != sizeof port) return;
    const Udp::EndPoint target = Udp::EndPoint::Loopback4(port);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::vector<std::thread> flooders;
    const auto handshake = ClientHandshake();
    const auto floodStart = Clock::now();
    for (int t = 0; t < threads; ++t) {
        flooders.emplace_back([&] {
            int raws[16];
            for (int& raw : raws) raw = ::socket(AF_INET, SOCK_DGRAM, 0);
            uint64_t count = 0;
            for (uint64_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                if (::sendto(raws[i % 16], handshake.data(), handshake.size(), 0, target.Data(), target.Length()) > 0) {
                    ++count;
                }
            }
            sent += count;
            for (int raw : raws) ::close(raw);
        });
    }
    // The clients start once the flood is under way; each gets 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<std::unique_ptr<Udp::Client>> clients;
    std::vector<double> took(clientCount, -1);
    const auto started = Clock::now();
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<Udp::Client>(
            Udp::Setting(),
            [&took, &started, i] { took[size_t(i)] = std::chrono::duration<double>(Clock::now() - started).count(); },
            [](Udp::DisconnectReason) {}, Udp::Client::ReceiveCallback()));
        clients.back()->Connect("127.0.0.1", port);
    }
    const auto end = floodStart + std::chrono::duration<double>(std::max(seconds, 3.0));
    while (Clock::now() < end) {
        for (auto& client : clients) client->EarlyUpdate();
        for (auto& client : clients) client->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Figures while the flood still runs (the clients stay connected meanwhile).
    FloodFigures figures;
    const bool asked =
        ::write(toChild[1], "m", 1) == 1 && ::read(toParent[0], &figures, sizeof figures) == sizeof figures;
    const double floodTime = std::chrono::duration<double>(Clock::now() - floodStart).count();
    stop = true;
    for (auto& thread : flooders) thread.join();
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    waitpid(child, &status, 0);
    int admitted = 0;
    double slowest = 0;
    for (double t : took) {
        if (t >= 0 && t <= 2.0) ++admitted;
        slowest = std::max(slowest, t < 0 ? 1e9 : t);
    }
    if (!asked) {
        std::printf("handshake flood: no figures from the server\n");
        return;
    }
    // Admitted: connected within 2 s, and the server holds exactly that many sessions.
    if (figures.connections != uint64_t(admitted)) {
        std::printf("handshake flood: %d clients connected within 2 s but the server holds %llu sessions\n", admitted,
                    static_cast<unsigned long long>(figures.connections));
        admitted = std::min<int>(admitted, int(figures.connections));
    }
    std::printf("handshake flood new clients admitted during flood = %d / %d (slowest %.3f s)\n", admitted, clientCount,
                slowest);
    std::printf("handshake flood rate sent_per_s = %.0f answered_per_s = %.0f (%d threads, %.1f s)\n",
                double(sent.load()) / floodTime, double(figures.answered) / floodTime, threads, floodTime);
    std::printf("handshake flood server rss_growth_mb = %.2f\n", figures.rssGrowth / (1024.0 * 1024.0));
    if (figures.unprovenReceived > 0) {
        std::printf("ratio handshake flood amplification sent/received = %.3f\n",
                    double(figures.unprovenSent) / double(figures.unprovenReceived));
    }
    std::fflush(stdout);
}

}  // namespace

int RunHardeningBench(double floodSeconds, int idle, int blasters) {
    Udp::Log::Info = nullptr;
    Udp::Log::Warn = nullptr;
    Udp::Log::Error = nullptr;

    // Flood.
    uint64_t junk = 0;
    const std::vector<double> quiet = EchoRoundTrips(floodSeconds, 0, junk);
    const std::vector<double> flooded = EchoRoundTrips(floodSeconds, blasters, junk);
    const double quietP99 = Percentile(quiet, 0.99);
    const double floodedP99 = Percentile(flooded, 0.99);
    std::printf("flood quiet p50_ms = %.3f p99_ms = %.3f samples = %zu\n", Percentile(quiet, 0.5), quietP99,
                quiet.size());
    std::printf("flood flooded p50_ms = %.3f p99_ms = %.3f samples = %zu junk_per_s = %.0f\n", Percentile(flooded, 0.5),
                floodedP99, flooded.size(), double(junk) / floodSeconds);
    if (quietP99 > 0 && !flooded.empty()) {
        std::printf("ratio flood p99 flooded/quiet = %.3f\n", floodedP99 / quietP99);
    } else {
        std::printf("ratio flood p99 flooded/quiet = n/a\n");
    }
    std::fflush(stdout);

    // Full-rate handshake flood while new clients connect.
    HandshakeFlood(floodSeconds, std::max(1, blasters / 2));

    // Spoofed handshakes through the input path (their answers go to 127.0.0.2+): nothing is kept.
    {
        Udp::Server server(Udp::Setting(), {}, {}, {});
        server.Connect("127.0.0.1", 0);
        const auto handshake = ClientHandshake();
        const int spoofed = 100000;
        const size_t heapBefore = server.MemoryBytes();
        const double before = ResidentBytes();
        for (int i = 0; i < spoofed; ++i) server.Input(Spoofed(uint32_t(i)), handshake);
        const double after = ResidentBytes();
        std::printf("server spoofed_handshake_bytes rss = %.3f heap = %.3f (%d handshakes, %zu connections)\n",
                    (after - before) / double(spoofed), double(server.MemoryBytes() - heapBefore) / double(spoofed),
                    spoofed, server.ConnectionCount());
        std::fflush(stdout);
    }

    // Idle connections, after the quiet period that trims them.
    const double settle = 6.0;
    const double corvane = CorvaneIdle(idle, idle, settle).rssPerConnection;
    const double enet = EnetIdle(idle, idle, settle).rssPerConnection;
    std::printf("server idle_connection_bytes corvane = %.0f enet = %.0f (%d idle clients, %.0f s idle)\n", corvane,
                enet, idle, settle);
    if (corvane > 0 && enet > 0) std::printf("ratio idle_connection_bytes corvane/enet = %.3f\n", corvane / enet);
    std::fflush(stdout);

    // Amplification: one handshake from a source that never answers.
    {
        Udp::Server server(Udp::Setting(), {}, {}, {});
        server.Connect("127.0.0.1", 0);
        const Udp::EndPoint target = Udp::EndPoint::Loopback4(server.GetPort());
        const int raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const auto handshake = ClientHandshake();
        ::sendto(raw, handshake.data(), handshake.size(), 0, target.Data(), target.Length());
        uint64_t received = 0;
        // Long enough for any retransmission a kept peer would make (none is kept).
        const auto end = Clock::now() + std::chrono::milliseconds(3000);
        while (Clock::now() < end) {
            server.EarlyUpdate();
            server.AfterUpdate();
            uint8_t buffer[2048];
            for (ssize_t got; (got = ::recv(raw, buffer, sizeof buffer, 0)) > 0;) received += uint64_t(got);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(raw);
        std::printf("ratio amplification bytes sent/received silent source = %.3f (%llu / %zu bytes)\n",
                    double(received) / double(handshake.size()), static_cast<unsigned long long>(received),
                    handshake.size());
    }
    return 0;
}

}  // namespace Corvane::Bench
