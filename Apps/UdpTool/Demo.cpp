#include "Demo.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Console.h"
#include "LossyRelay.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Server.h>

namespace Corvane::UdpTool {

namespace {

using Clock = std::chrono::steady_clock;

// Message layout: kind (the channel it was sent on), sequence number per client and channel,
// send time, then a pattern derived from both, so that an echo proves it came back whole.
constexpr size_t KIND_OFFSET = 0;
constexpr size_t SEQUENCE_OFFSET = 1;
constexpr size_t TIME_OFFSET = 5;
// One kind byte, four sequence bytes and eight time bytes: 1 + 4 + 8 = 13. The pattern starts
// here.
constexpr size_t HEADER_BYTES = 13;
// Above HEADER_BYTES, so that even the smallest message carries three pattern bytes to check.
constexpr size_t SMALL_MIN_BYTES = 16;
constexpr size_t SMALL_MAX_BYTES = 1000;
// Every client sends one message this large now and then, so the demo also shows messages that
// travel in many fragments.
constexpr size_t LARGE_BYTES = 64 * 1024;
constexpr double LARGE_EVERY_SECONDS = 2.0;

constexpr auto FRAME = std::chrono::milliseconds(2);
constexpr double CONNECT_LIMIT_SECONDS = 5.0;
constexpr double DRAIN_LIMIT_SECONDS = 3.0;
constexpr double CLOSE_MARGIN_SECONDS = 0.5;
constexpr double STATUS_TERMINAL_SECONDS = 0.25;
constexpr double STATUS_PLAIN_SECONDS = 1.0;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The sum wraps as unsigned and only its low byte is kept. Sequence 2, kind 1, index 13 gives 262
// + 91 + 1 = 354, stored as 98. Sender and receiver both call this, so a change here needs no
// second edit.
uint8_t Pattern(uint32_t sequence, uint8_t kind, size_t index) {
    return uint8_t(sequence * 131u + uint32_t(index) * 7u + kind);
}

// Fills a buffer that the caller reuses from message to message. The size must be at least
// HEADER_BYTES, since the header is written without a check. The time is copied in the machine's
// own byte order and comes from a steady clock, which works because the process that wrote it is
// also the one that reads it back.
void Compose(std::vector<uint8_t>& message, size_t size, uint8_t kind, uint32_t sequence) {
    message.resize(size);
    message[KIND_OFFSET] = kind;
    Udp::Helper::Encode32U(message.data(), int(SEQUENCE_OFFSET), sequence);
    const int64_t now = NowNs();
    std::memcpy(message.data() + TIME_OFFSET, &now, sizeof now);
    for (size_t i = HEADER_BYTES; i < size; ++i) message[i] = Pattern(sequence, kind, i);
}

struct Retransmissions {
    uint64_t lost = 0;
    uint64_t fast = 0;
    uint64_t copies = 0;  // redundant copies sent
    uint64_t needed = 0;  // copies whose original was lost
    uint64_t Total() const { return lost + fast; }
};

// A session without a peer reads as all zeros. The values are matched to the fields by position,
// so their order must follow the struct.
Retransmissions Of(const Udp::Peer* peer) {
    if (!peer) return {};
    const Udp::Protocol& protocol = peer->GetProtocol();
    return {protocol.lostSegments, protocol.fastResentSegments, protocol.redundantSent, protocol.redundantNeeded};
}

struct DemoClient {
    std::unique_ptr<Udp::Client> client;
    bool connected = false;
    bool everConnected = false;
    bool disconnected = false;
    bool endedEarly = false;  // the session ended before the demo closed it
    uint32_t reliableSent = 0;
    uint32_t reliableEchoed = 0;  // also the sequence number of the next reliable echo
    uint32_t unreliableSent = 0;
    uint32_t unreliableEchoed = 0;
    uint64_t damaged = 0;
    uint64_t disordered = 0;
    double nextSendSeconds = 0;
    double nextLargeSeconds = 0;
    // Kept here because the peer may be gone by the time the totals are summed.
    Retransmissions retransmissions;  // last figures read from the session
};

// Figures summed over a status interval.
struct Window {
    uint64_t messages = 0;
    uint64_t bytes = 0;
    double roundTripSumMs = 0;
    uint64_t roundTrips = 0;
};

// Nearest-rank percentile; the vector is taken by value because sorting reorders it. With 10
// values, 0.50 gives rank 5 and index 4, while 0.99 gives 9.9, rounded up to rank 10 and index 9.
// The clamp keeps rank 0 from turning into index -1.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int RunDemo(const DemoOptions& options) {
    Console::CatchStopSignals();
    LibraryLog log(false, options.verbose);
    const bool terminal = Console::IsTerminal();
    std::mt19937_64 random(options.seed);

    // Server: echoes every message on its channel (unless the demo runs against an external one).
    const bool external = !options.serverHost.empty();
    uint64_t serverMessages = 0;
    uint64_t connects = 0;
    uint64_t disconnects = 0;
    std::map<int32_t, Retransmissions> serverRetransmissions;  // by connection id, kept after it left
    Window window;
    std::unique_ptr<Udp::Server> server;
    uint16_t serverPort = options.serverPort;
    Udp::Setting setting;
    setting.redundant = options.redundant;
    setting.lowLatency = options.lowLatency;
    if (!external) {
        server = std::make_unique<Udp::Server>(
            setting, [&](int32_t) { ++connects; }, [&](int32_t, Udp::DisconnectReason) { ++disconnects; },
            [&](int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
                ++serverMessages;
                ++window.messages;
                window.bytes += message.size();
                server->Send(id, message, channel);
            });
        server->Connect(options.port);
        if (!server->IsActive()) {
            std::fprintf(stderr, "corvane-udp: cannot listen on UDP port %u\n", unsigned(options.port));
            for (const std::string& line : log.Kept()) std::fprintf(stderr, "  %s\n", line.c_str());
            return 1;
        }
        serverPort = server->GetPort();
    }

    std::unique_ptr<LossyRelay> relay;
    std::string connectHost = external ? options.serverHost : "127.0.0.1";
    uint16_t connectPort = serverPort;
    if (!options.direct && !external) {
        RelaySetting relaySetting;
        relaySetting.targetPort = serverPort;
        relaySetting.lossPercent = options.lossPercent;
        relaySetting.roundTripMs = options.roundTripMs;
        relaySetting.jitterMs = options.roundTripMs / 20.0;
        relaySetting.seed = options.seed;
        relay = std::make_unique<LossyRelay>(relaySetting);
        std::string error;
        if (!relay->Start(error)) {
            std::fprintf(stderr, "corvane-udp: cannot start the loopback relay: %s\n", error.c_str());
            return 1;
        }
        connectPort = relay->Port();
    }

    if (external) {
        std::printf("corvane-udp demo: echo server %s port %u, %d clients, %s of traffic at %s Hz per channel\n",
                    options.serverHost.c_str(), unsigned(serverPort), options.clients,
                    (Console::Fixed(options.seconds, 1) + " s").c_str(), Console::Fixed(options.rateHz, 0).c_str());
    } else {
        std::printf("corvane-udp demo: server on UDP port %u, %d clients, %s of traffic at %s Hz per channel",
                    unsigned(serverPort), options.clients, (Console::Fixed(options.seconds, 1) + " s").c_str(),
                    Console::Fixed(options.rateHz, 0).c_str());
        if (relay) {
            std::printf(", through a relay with %s %% loss and %s ms round trip\n",
                        Console::Fixed(options.lossPercent, 1).c_str(), Console::Fixed(options.roundTripMs, 0).c_str());
        } else {
            std::printf(", direct\n");
        }
    }
    std::fflush(stdout);

    // Declared before the clients, whose callbacks use them.
    std::vector<double> roundTripsMs;
    bool closing = false;
    std::vector<DemoClient> clients(size_t(options.clients));
    for (DemoClient& demo : clients) {
        DemoClient* self = &demo;
        demo.client = std::make_unique<Udp::Client>(
            setting,
            [self] {
                self->connected = true;
                self->everConnected = true;
            },
            [self, &closing](Udp::DisconnectReason) {
                self->connected = false;
                self->disconnected = true;
                if (!closing) self->endedEarly = true;
            },
            [self, &window, &roundTripsMs](Udp::ByteSegment message, Udp::Channel channel) {
                ++window.messages;
                window.bytes += message.size();
                uint32_t sequence = 0;
                if (message.size() < HEADER_BYTES || !Udp::Helper::Decode32U(message, SEQUENCE_OFFSET, sequence)) {
                    ++self->damaged;
                    return;
                }
                const uint8_t kind = message[KIND_OFFSET];
                int64_t sentNs = 0;
                std::memcpy(&sentNs, message.data() + TIME_OFFSET, sizeof sentNs);
                bool whole = kind == uint8_t(channel);
                for (size_t i = HEADER_BYTES; whole && i < message.size(); ++i) {
                    whole = message[i] == Pattern(sequence, kind, i);
                }
                if (!whole) {
                    ++self->damaged;
                    return;
                }
                const double roundTripMs = double(NowNs() - sentNs) / 1e6;
                roundTripsMs.push_back(roundTripMs);
                window.roundTripSumMs += roundTripMs;
                ++window.roundTrips;
                if (channel == Udp::Channel::Reliable) {
                    if (sequence != self->reliableEchoed) ++self->disordered;
                    self->reliableEchoed = sequence + 1;
                } else {
                    ++self->unreliableEchoed;
                }
            });
        demo.client->Connect(connectHost, connectPort);
    }

    auto frameTurn = [&] {
        if (server) server->EarlyUpdate();
        for (DemoClient& demo : clients) demo.client->EarlyUpdate();
    };
    auto flushTurn = [&] {
        for (DemoClient& demo : clients) demo.client->AfterUpdate();
        if (server) server->AfterUpdate();
    };
    auto readRetransmissions = [&] {
        Retransmissions total;
        for (DemoClient& demo : clients) {
            if (const Udp::Peer* peer = demo.client->GetPeer()) demo.retransmissions = Of(peer);
            total.lost += demo.retransmissions.lost;
            total.fast += demo.retransmissions.fast;
            total.copies += demo.retransmissions.copies;
            total.needed += demo.retransmissions.needed;
        }
        if (server) {
            for (const std::int32_t id : server->ConnectionIds()) {
                serverRetransmissions[id] = Of(&*server->GetConnection(id)->peer);
            }
        }
        for (const auto& [id, figures] : serverRetransmissions) {
            total.lost += figures.lost;
            total.fast += figures.fast;
            total.copies += figures.copies;
            total.needed += figures.needed;
        }
        return total;
    };
    auto connectedCount = [&] {
        return size_t(std::count_if(clients.begin(), clients.end(), [](const DemoClient& c) { return c.connected; }));
    };

    // Connect.
    const auto start = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    auto next = Clock::now();
    // Between turns: sleep until the next frame, or less when a datagram arrives on any socket
    // or a session's timer is due, so that echoes are handled as they come in.
    std::vector<pollfd> sockets;
    auto pause = [&] {
        const auto now = Clock::now();
        if (next <= now) next = std::max(next + FRAME, now);
        uint32_t waitMs = uint32_t(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        sockets.clear();
        if (server) {
            sockets.push_back(pollfd{server->Socket(), POLLIN, 0});
            waitMs = std::min(waitMs, server->NextTimeoutMs());
        }
        for (DemoClient& demo : clients) {
            if (demo.client->Socket() < 0) continue;
            sockets.push_back(pollfd{demo.client->Socket(), POLLIN, 0});
            waitMs = std::min(waitMs, demo.client->NextTimeoutMs());
        }
        ::poll(sockets.data(), nfds_t(sockets.size()), int(waitMs));
    };
    auto settled = [&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const DemoClient& c) { return c.connected || c.disconnected; });
    };
    while (!settled() && seconds() < CONNECT_LIMIT_SECONDS && !Console::StopRequested()) {
        frameTurn();
        flushTurn();
        pause();
    }
    const double connectSeconds = seconds();
    if (connectedCount() == 0) {
        for (const std::string& line : log.KeptInformation()) std::printf("    %s\n", line.c_str());
        for (const std::string& line : log.Kept()) std::printf("    %s\n", line.c_str());
        std::printf("result: FAILED (no client could connect)\n");
        return 1;
    }

    // Traffic, with the live status line.
    std::vector<uint8_t> message;
    std::uniform_int_distribution<size_t> smallSize(SMALL_MIN_BYTES, SMALL_MAX_BYTES);
    const double period = 1.0 / options.rateHz;
    const auto trafficStart = Clock::now();
    auto trafficSeconds = [&] { return std::chrono::duration<double>(Clock::now() - trafficStart).count(); };
    for (size_t i = 0; i < clients.size(); ++i) {
        // Spread the clients over one period and the large messages over their interval.
        clients[i].nextSendSeconds = period * double(i) / double(clients.size());
        clients[i].nextLargeSeconds = LARGE_EVERY_SECONDS * double(i + 1) / double(clients.size());
    }
    const double statusEvery = terminal ? STATUS_TERMINAL_SECONDS : STATUS_PLAIN_SECONDS;
    double nextStatus = statusEvery;
    double lastStatus = 0;
    size_t statusWidth = 0;
    next = Clock::now();
    while (trafficSeconds() < options.seconds && !Console::StopRequested()) {
        frameTurn();
        const double now = trafficSeconds();
        for (DemoClient& demo : clients) {
            if (!demo.connected) continue;
            while (demo.nextSendSeconds <= now) {
                Compose(message, smallSize(random), uint8_t(Udp::Channel::Reliable), demo.reliableSent++);
                demo.client->Send(message, Udp::Channel::Reliable);
                Compose(message, smallSize(random), uint8_t(Udp::Channel::Unreliable), demo.unreliableSent++);
                demo.client->Send(message, Udp::Channel::Unreliable);
                demo.nextSendSeconds += period;
            }
            if (demo.nextLargeSeconds <= now) {
                Compose(message, LARGE_BYTES, uint8_t(Udp::Channel::Reliable), demo.reliableSent++);
                demo.client->Send(message, Udp::Channel::Reliable);
                demo.nextLargeSeconds += LARGE_EVERY_SECONDS;
            }
        }
        flushTurn();

        if (now >= nextStatus) {
            const double span = now - lastStatus;
            std::string line = "t " + Console::Fixed(now, 1) + " s | clients " + std::to_string(connectedCount()) +
                               "/" + std::to_string(clients.size()) + " | messages/s " +
                               Console::PerSecond(double(window.messages) / span) + " | bytes/s " +
                               Console::Bytes(double(window.bytes) / span) + " | rtt " +
                               (window.roundTrips ? Console::Fixed(window.roundTripSumMs / double(window.roundTrips), 1)
                                                  : std::string("-")) +
                               " ms | retransmissions " + std::to_string(readRetransmissions().Total());
            if (terminal) {
                statusWidth = std::max(statusWidth, line.size());
                std::printf("\r%-*s", int(statusWidth), line.c_str());
            } else {
                std::printf("%s\n", line.c_str());
            }
            std::fflush(stdout);
            window = Window{};
            lastStatus = now;
            nextStatus = now + statusEvery;
        }
        pause();
    }
    const double sendingSeconds = trafficSeconds();
    if (terminal && statusWidth) std::printf("\n");

    // Let the reliable echoes still in flight come back.
    auto allEchoed = [&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const DemoClient& c) { return !c.connected || c.reliableEchoed >= c.reliableSent; });
    };
    const auto drainStart = Clock::now();
    while (!allEchoed() && std::chrono::duration<double>(Clock::now() - drainStart).count() < DRAIN_LIMIT_SECONDS) {
        frameTurn();
        flushTurn();
        pause();
    }
    const Retransmissions retransmissions = readRetransmissions();

    // Close: every client says goodbye. The notice leaves once and is not repeated (the client's
    // socket closes with it), so with loss on the path a few never arrive; the server would time
    // those sessions out, the demo closes them itself after a short wait.
    const uint64_t connectsSeen = connects;
    closing = true;
    for (DemoClient& demo : clients) demo.client->Disconnect();
    const double closeLimitSeconds = CLOSE_MARGIN_SECONDS + (relay ? options.roundTripMs / 1000.0 : 0.0);
    const auto closeStart = Clock::now();
    while (disconnects < connectsSeen &&
           std::chrono::duration<double>(Clock::now() - closeStart).count() < closeLimitSeconds) {
        frameTurn();
        flushTurn();
        pause();
    }
    const uint64_t noticesLost = connectsSeen - std::min(connectsSeen, disconnects);
    if (server && noticesLost) {
        for (int32_t id : server->ConnectionIds()) server->Disconnect(id);
        frameTurn();
        flushTurn();
    }
    if (server) server->StopServer();
    RelayStats relayStats;
    if (relay) {
        relay->Stop();
        relayStats = relay->Stats();
    }

    // Summary.
    uint64_t reliableSent = 0, reliableEchoed = 0, unreliableSent = 0, unreliableEchoed = 0;
    uint64_t damaged = 0, disordered = 0, neverConnected = 0, cutOff = 0;
    for (const DemoClient& demo : clients) {
        reliableSent += demo.reliableSent;
        reliableEchoed += std::min(demo.reliableEchoed, demo.reliableSent);
        unreliableSent += demo.unreliableSent;
        unreliableEchoed += demo.unreliableEchoed;
        damaged += demo.damaged;
        disordered += demo.disordered;
        if (!demo.everConnected) ++neverConnected;
        // A session that ended before we closed it (time-out, dead link, error) is a failure.
        if (demo.endedEarly) ++cutOff;
    }
    const double unreliableLoss =
        unreliableSent
            ? 100.0 * double(unreliableSent - std::min(unreliableSent, unreliableEchoed)) / double(unreliableSent)
            : 0.0;
    std::printf("summary: %zu clients, %s s of traffic (connected in %s ms)\n", clients.size(),
                Console::Fixed(sendingSeconds, 1).c_str(), Console::Fixed(connectSeconds * 1000.0, 0).c_str());
    std::printf("  reliable:        %llu sent, %llu echoed back, %llu out of order, %llu damaged\n",
                static_cast<unsigned long long>(reliableSent), static_cast<unsigned long long>(reliableEchoed),
                static_cast<unsigned long long>(disordered), static_cast<unsigned long long>(damaged));
    std::printf("  unreliable:      %llu sent, %llu echoed back (%s %% lost on the way, as allowed)\n",
                static_cast<unsigned long long>(unreliableSent), static_cast<unsigned long long>(unreliableEchoed),
                Console::Fixed(unreliableLoss, 1).c_str());
    if (server) {
        std::printf("  server:          %llu messages echoed, %llu connects, %llu disconnects",
                    static_cast<unsigned long long>(serverMessages), static_cast<unsigned long long>(connects),
                    static_cast<unsigned long long>(disconnects));
        if (noticesLost) {
            std::printf(" (%llu goodbye notice%s lost on the way, closed by the server)",
                        static_cast<unsigned long long>(noticesLost), noticesLost == 1 ? "" : "s");
        }
        std::printf("\n");
    }
    std::printf("  round trip:      p50 %s ms, p99 %s ms, max %s ms\n",
                Console::Fixed(Percentile(roundTripsMs, 0.50), 1).c_str(),
                Console::Fixed(Percentile(roundTripsMs, 0.99), 1).c_str(),
                Console::Fixed(Percentile(roundTripsMs, 1.0), 1).c_str());
    std::printf("  retransmissions: %llu (%llu on time-out, %llu fast%s)\n",
                static_cast<unsigned long long>(retransmissions.Total()),
                static_cast<unsigned long long>(retransmissions.lost),
                static_cast<unsigned long long>(retransmissions.fast), external ? ", clients only" : "");
    if (options.redundant) {
        std::printf("  redundant:       %llu copies sent, %llu needed (the original was lost)%s\n",
                    static_cast<unsigned long long>(retransmissions.copies),
                    static_cast<unsigned long long>(retransmissions.needed), external ? ", clients only" : "");
    }
    if (relay) {
        std::printf("  relay:           %llu datagrams dropped of %llu (%s %% loss setting)\n",
                    static_cast<unsigned long long>(relayStats.lost[0] + relayStats.lost[1]),
                    static_cast<unsigned long long>(relayStats.received[0] + relayStats.received[1]),
                    Console::Fixed(options.lossPercent, 1).c_str());
    }
    std::printf("  transport log:   %llu warnings, %llu errors\n", static_cast<unsigned long long>(log.Warnings()),
                static_cast<unsigned long long>(log.Errors()));
    for (const std::string& line : log.Kept()) std::printf("    %s\n", line.c_str());

    std::vector<std::string> failures;
    if (neverConnected) failures.push_back(std::to_string(neverConnected) + " clients never connected");
    if (cutOff) failures.push_back(std::to_string(cutOff) + " sessions ended early");
    if (reliableEchoed < reliableSent) {
        failures.push_back(std::to_string(reliableSent - reliableEchoed) + " reliable messages not echoed");
    }
    if (disordered) failures.push_back("reliable messages out of order");
    if (damaged) failures.push_back("damaged messages");
    if (Console::StopRequested()) failures.push_back("interrupted");
    if (failures.empty()) {
        std::printf("result: OK\n");
        return 0;
    }
    std::string text;
    for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
    std::printf("result: FAILED (%s)\n", text.c_str());
    return 1;
}

}  // namespace Corvane::UdpTool
