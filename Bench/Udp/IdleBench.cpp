#include "IdleBench.h"

#include <enet/enet.h>
#include <malloc.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Bench/Support/ProcessMemory.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Server.h>

namespace Corvane::Bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double TARGET_BYTES = 1024;

using Figures = IdleFigures;

double HeapInUse() { return double(mallinfo2().uordblks); }

// The parent's byte on `fd`: 1 it wrote one, -1 it closed the pipe, 0 nothing yet (waits up to
// `waitMs` for either).
int ParentSaid(int fd, int waitMs) {
    pollfd descriptor{fd, POLLIN, 0};
    if (::poll(&descriptor, 1, waitMs) <= 0) return 0;
    char byte;
    return ::read(fd, &byte, 1) == 1 ? 1 : -1;
}

// Runs `serve(in, out)` in a child and `drive(port, toChild)` here; returns the child's figures.
// The child writes its port, the parent one byte once its clients are connected and idle, the
// child its figures, and serves on until the parent closes the pipe.
Figures InChild(const std::function<void(int, int)>& serve, const std::function<bool(uint16_t, int)>& drive) {
    Figures figures;
    int toChild[2], toParent[2];
    if (pipe(toChild) != 0 || pipe(toParent) != 0) return figures;
    const pid_t child = fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        serve(toChild[0], toParent[1]);
        _exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    uint16_t port = 0;
    if (::read(toParent[0], &port, sizeof port) == sizeof port && drive(port, toChild[1])) {
        if (::read(toParent[0], &figures, sizeof figures) != sizeof figures) figures = Figures{};
    }
    ::close(toChild[1]);
    ::close(toParent[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return figures;
}

// Between two batches of connecting clients: the clients run for BATCH_PAUSE_MS.
constexpr int BATCH_PAUSE_MS = 50;

template <typename Turn>
void Spread(Turn& turn) {
    const auto until = Clock::now() + std::chrono::milliseconds(BATCH_PAUSE_MS);
    while (Clock::now() < until) turn();
}

}  // namespace

Figures CorvaneIdle(int count, int batch, double settleSeconds) {
    auto serve = [count](int in, int out) {
        Udp::Log::Info = nullptr;
        Udp::Log::Warn = nullptr;
        Udp::Setting setting;
        setting.maxConnections = count + 10;
        Udp::Server server(
            setting, [](int32_t) {}, [](int32_t, Udp::DisconnectReason) {}, {});
        server.Connect("127.0.0.1", 0);
        // Warm up the allocator and the thread's shared buffers before the baseline.
        for (int i = 0; i < 50; ++i) {
            server.EarlyUpdate();
            server.AfterUpdate();
        }
        const double before = ResidentBytes();
        const double heapBefore = HeapInUse();
        const uint16_t port = server.GetPort();
        if (::write(out, &port, sizeof port) != sizeof port) return;
        for (;;) {
            server.EarlyUpdate();
            server.AfterUpdate();
            server.Wait(1);
            const int parent = ParentSaid(in, 0);
            if (parent < 0) return;
            if (parent > 0) {
                Figures figures;
                figures.connections = double(server.ConnectionCount());
                const double n = std::max(1.0, figures.connections);
                figures.rssPerConnection = (ResidentBytes() - before) / n;
                figures.accountedPerConnection = double(server.MemoryBytes()) / n;
                figures.heapInUsePerConnection = (HeapInUse() - heapBefore) / n;
                if (::write(out, &figures, sizeof figures) != sizeof figures) return;
            }
        }
    };
    auto drive = [count, settleSeconds, batch](uint16_t port, int toChild) {
        Udp::Log::Info = nullptr;
        Udp::Setting setting;
        setting.sendBufferSize = setting.receiveBufferSize = 64 << 10;
        std::vector<std::unique_ptr<Udp::Client>> clients;
        int connected = 0;
        auto turn = [&] {
            for (auto& c : clients) c->EarlyUpdate();
            for (auto& c : clients) c->AfterUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<Udp::Client>(
                setting, [&connected] { ++connected; }, [](Udp::DisconnectReason) {}, Udp::Client::ReceiveCallback()));
            clients.back()->Connect("127.0.0.1", port);
            if ((i + 1) % batch == 0) Spread(turn);
        }
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (connected < count && Clock::now() < limit) turn();
        const auto settleEnd = Clock::now() + std::chrono::duration<double>(settleSeconds);
        while (Clock::now() < settleEnd) turn();
        if (connected != count) std::fprintf(stderr, "only %d of %d corvane clients connected\n", connected, count);
        const bool ok = connected == count && ::write(toChild, "m", 1) == 1;
        // The clients stay alive while the child measures.
        const auto hold = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < hold) turn();
        return ok;
    };
    return InChild(serve, drive);
}

Figures EnetIdle(int count, int batch, double settleSeconds) {
    auto serve = [count](int in, int out) {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        // ENet allocates its whole peer table when the host is created: counted, spread over the peers.
        const double before = ResidentBytes();
        ENetHost* host = enet_host_create(&address, size_t(count + 10), 1, 0, 0);
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        const uint16_t port = bound.port;
        if (::write(out, &port, sizeof port) != sizeof port) return;
        size_t connected = 0;
        for (;;) {
            ENetEvent event;
            // ENet's own service call waits on its socket too.
            while (enet_host_service(host, &event, 1) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) ++connected;
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) --connected;
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
            const int parent = ParentSaid(in, 0);
            if (parent < 0) break;
            if (parent > 0) {
                Figures figures;
                figures.connections = double(connected);
                figures.rssPerConnection = (ResidentBytes() - before) / std::max(1.0, figures.connections);
                if (::write(out, &figures, sizeof figures) != sizeof figures) break;
            }
        }
        enet_host_destroy(host);
    };
    auto drive = [count, settleSeconds, batch](uint16_t port, int toChild) {
        enet_initialize();
        std::vector<ENetHost*> hosts;
        ENetAddress server{};
        enet_address_set_host_ip(&server, "127.0.0.1");
        server.port = port;
        int connected = 0;
        auto turn = [&] {
            ENetEvent event;
            for (ENetHost* host : hosts) {
                while (enet_host_service(host, &event, 0) > 0) {
                    if (event.type == ENET_EVENT_TYPE_CONNECT) ++connected;
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        for (int i = 0; i < count; ++i) {
            ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
            enet_host_connect(host, &server, 1, 0);
            hosts.push_back(host);
            if ((i + 1) % batch == 0) Spread(turn);
        }
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (connected < count && Clock::now() < limit) turn();
        const auto settleEnd = Clock::now() + std::chrono::duration<double>(settleSeconds);
        while (Clock::now() < settleEnd) turn();
        const bool ok = connected == count && ::write(toChild, "m", 1) == 1;
        const auto hold = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < hold) turn();
        for (ENetHost* host : hosts) enet_host_destroy(host);
        return ok;
    };
    return InChild(serve, drive);
}

int RunIdleBench(int clients, int batch, double settleSeconds) {
    batch = std::clamp(batch, 1, std::max(1, clients));
    const Figures corvane = CorvaneIdle(clients, batch, settleSeconds);
    const Figures enet = EnetIdle(clients, batch, settleSeconds);
    std::printf("idle %d clients connecting %d at a time, %.0f s idle: corvane accounted_bytes_per_connection = %.0f rss_bytes_per_connection = "
                "%.0f heap_in_use_bytes_per_connection = %.0f (%.0f connections); enet rss_bytes_per_connection = %.0f (%.0f connections)\n",
                clients, batch, settleSeconds, corvane.accountedPerConnection, corvane.rssPerConnection,
                corvane.heapInUsePerConnection, corvane.connections,
                enet.rssPerConnection, enet.connections);
    auto ratio = [](const char* name, double value, double against) {
        if (value >= 0 && against > 0) {
            std::printf("ratio idle %s = %.3f\n", name, value / against);
        } else {
            std::printf("ratio idle %s = n/a\n", name);
        }
    };
    ratio("rss_per_connection corvane/enet", corvane.rssPerConnection, enet.rssPerConnection);
    ratio("accounted_per_connection corvane/1KB", corvane.accountedPerConnection, TARGET_BYTES);
    ratio("rss_per_connection corvane/1KB", corvane.rssPerConnection, TARGET_BYTES);
    auto verdict = [](double value) { return value < 0 ? "not measured" : value <= TARGET_BYTES ? "met" : "MISSED"; };
    std::printf("target idle accounted bytes per connection <= 1024: %s\n", verdict(corvane.accountedPerConnection));
    std::printf("target idle rss bytes per connection <= 1024: %s\n", verdict(corvane.rssPerConnection));
    std::fflush(stdout);
    return 0;
}

}  // namespace Corvane::Bench
