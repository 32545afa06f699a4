// When data and acknowledgements leave, with the default timing and with the low-latency send
// mode, on the seeded link with a fake clock; when a session wakes its owner (MsUntilDue, Wait);
// and what an idle session keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "LossyLink.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Peer.h>
#include <corvane/udp/Server.h>
#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

using Testing::LinkConfig;
using Testing::LogCapture;
using Testing::LossyLink;
using Testing::WireSegment;

// A client and a server peer on one fake clock, joined by seeded links. Every datagram that
// leaves is noted with its time; frames are 1 ms: deliver, EarlyUpdate, the application's
// sends, AfterUpdate, as the frame loop runs them.
struct TimedPair {
    struct Departure {
        std::uint64_t atMs;
        std::vector<WireSegment> segments;
    };
    struct Delivery {
        std::uint64_t atMs;
        std::vector<std::uint8_t> bytes;
    };

    TimedPair(const Setting& setting, LinkConfig link)
        : toServer(link), toClient([link] {
              auto reverse = link;
              reverse.seed += 1000;
              return reverse;
          }()) {
        auto clock = [this] { return now; };
        client = std::make_unique<Peer>(
            setting, 0, [] {}, [] {},
            [this](ByteSegment d) {
                Note(fromClient, d);
                toServer.Send(d.data(), d.size(), now);
            },
            [](ByteSegment, Channel) {}, clock);
        server = std::make_unique<Peer>(
            setting, 4242, [this] { server->Handshake(); }, [] {},
            [this](ByteSegment d) {
                Note(fromServer, d);
                toClient.Send(d.data(), d.size(), now);
            },
            [this](ByteSegment m, Channel) { delivered.push_back({now, {m.begin(), m.end()}}); }, clock);
    }

    void Note(std::vector<Departure>& log, ByteSegment d) {
        if (d.size() <= Helper::METADATA_BYTES || d[0] != static_cast<std::uint8_t>(Channel::Reliable)) return;
        log.push_back({now, WireSegment::Parse({d.begin() + Helper::METADATA_BYTES, d.end()})});
    }

    // One frame; `send` runs between the two halves, as the application's sends do.
    template <typename Send>
    void Frame(Send send) {
        now += 1;
        toServer.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { server->Input(ByteSegment(d, n)); });
        toClient.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { client->Input(ByteSegment(d, n)); });
        server->EarlyUpdate();
        client->EarlyUpdate();
        send();
        server->AfterUpdate();
        client->AfterUpdate();
    }
    void Frame() {
        Frame([] {});
    }

    bool Connect() {
        client->Handshake();
        for (int i = 0; i < 2000; ++i) {
            Frame();
            if (client->GetState() == State::Authority && server->GetState() == State::Authority) return true;
        }
        return false;
    }

    // When the client's push of `serialNumber` first left, and when the server's first
    // acknowledgement of it left.
    std::uint64_t PushLeft(std::uint32_t serialNumber) const {
        return FirstWith(fromClient, Protocol::CMD_PUSH, serialNumber);
    }
    std::uint64_t AckLeft(std::uint32_t serialNumber) const {
        return FirstWith(fromServer, Protocol::CMD_ACK, serialNumber);
    }
    static std::uint64_t FirstWith(const std::vector<Departure>& log, std::uint8_t command, std::uint32_t sn) {
        for (const Departure& departure : log) {
            for (const WireSegment& segment : departure.segments) {
                if (segment.command == command && segment.serialNumber == sn) return departure.atMs;
            }
        }
        return UINT64_MAX;
    }

    std::uint64_t now = 0;
    LossyLink toServer, toClient;
    std::unique_ptr<Peer> client, server;
    std::vector<Departure> fromClient, fromServer;
    std::vector<Delivery> delivered;
};

std::vector<std::uint8_t> Message(int index) {
    std::vector<std::uint8_t> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(index * 7 + i);
    return bytes;
}

TEST(SendTimingTest, SendAndAcknowledgementTimesByMode) {
    // One message every 7 ms (so that it meets every phase of the 10 ms flush) over a link of
    // `delayMs` each way. Waits are measured in ms from the send (data) or from the arrival
    // (acknowledgement); latency is delivery minus send.
    struct Case {
        const char* name;
        bool lowLatency;
        double loss;
        std::uint32_t delayMs;
        std::uint64_t maxDataWait;  // longest time a message waited before it left
        std::uint64_t maxAckWait;   // longest time an acknowledgement waited after its data arrived
        bool someWait;              // some message waited at all
    };
    const Case cases[] = {
        {"interval flush", false, 0.0, 20, 9, 9, true},
        {"low latency", true, 0.0, 20, 0, 0, false},
        {"low latency, long link", true, 0.0, 50, 0, 0, false},
        {"low latency, 10 % loss", true, 0.10, 20, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Setting setting;
        setting.lowLatency = c.lowLatency;
        TimedPair pair(setting, LinkConfig{c.loss, 0, c.delayMs, 0, 5});
        ASSERT_TRUE(pair.Connect());
        // The handshake and pings took the first serial numbers.
        const std::uint32_t first = pair.client->GetProtocol().sendNextSegment;
        constexpr int total = 60;
        std::vector<std::uint64_t> sentAt;
        std::uint64_t maxDataWait = 0, maxAckWait = 0, maxLatency = 0;
        for (int i = 0; i < total * 7 + 2000 && pair.delivered.size() < static_cast<std::size_t>(total); ++i) {
            pair.Frame([&] {
                if (i % 7 == 0 && sentAt.size() < static_cast<std::size_t>(total)) {
                    pair.client->Send(Message(static_cast<int>(sentAt.size())), Channel::Reliable);
                    sentAt.push_back(pair.now);
                }
            });
        }
        ASSERT_EQ(pair.delivered.size(), static_cast<std::size_t>(total));
        std::vector<std::uint64_t> latencies;
        for (int m = 0; m < total; ++m) {
            EXPECT_EQ(pair.delivered[static_cast<std::size_t>(m)].bytes, Message(m));
            latencies.push_back(pair.delivered[static_cast<std::size_t>(m)].atMs - sentAt[static_cast<std::size_t>(m)]);
            // Pings share the serial numbers: find this message's segment by when it was sent.
            std::uint32_t sn = first;
            while (pair.PushLeft(sn) < sentAt[static_cast<std::size_t>(m)]) ++sn;
            const std::uint64_t left = pair.PushLeft(sn);
            ASSERT_NE(left, UINT64_MAX);
            maxDataWait = std::max(maxDataWait, left - sentAt[static_cast<std::size_t>(m)]);
            if (c.loss == 0) {
                maxAckWait = std::max(maxAckWait, pair.AckLeft(sn) - (left + c.delayMs));
                maxLatency = std::max(maxLatency, latencies.back());
            }
        }
        EXPECT_LE(maxDataWait, c.maxDataWait);
        EXPECT_EQ(maxDataWait > 0, c.someWait);
        std::sort(latencies.begin(), latencies.end());
        if (c.loss == 0) {
            EXPECT_LE(maxAckWait, c.maxAckWait);
            EXPECT_LE(maxLatency, c.delayMs + c.maxDataWait);
        }
        // With the mode on, a message arrives after the link's delay and no more: all of them on a
        // clean link, the fastest under loss (the others wait for a resend or behind one).
        if (c.lowLatency) {
            EXPECT_EQ(latencies.front(), c.delayMs);
            if (c.loss == 0) {
                EXPECT_EQ(latencies.back(), c.delayMs);
            }
        }
        EXPECT_TRUE(log.error.empty());
    }
}

TEST(SendTimingTest, LowLatencyCoalescesOneStepsMessagesIntoOneDatagram) {
    LogCapture log;
    Setting setting;
    setting.lowLatency = true;
    TimedPair pair(setting, LinkConfig{0, 0, 5, 0, 1});
    ASSERT_TRUE(pair.Connect());
    for (int i = 0; i < 30; ++i) pair.Frame();  // nothing left in flight
    const std::size_t before = pair.fromClient.size();
    pair.Frame([&] {
        for (int i = 0; i < 5; ++i) pair.client->Send(Message(i), Channel::Reliable);
    });
    ASSERT_EQ(pair.fromClient.size(), before + 1);
    const auto& segments = pair.fromClient.back().segments;
    EXPECT_EQ(std::count_if(segments.begin(), segments.end(),
                            [](const WireSegment& s) { return s.command == Protocol::CMD_PUSH; }),
              5);
    // A step that sends nothing sends nothing: no empty or extra flushes.
    pair.Frame();
    EXPECT_EQ(pair.fromClient.size(), before + 1);
}

TEST(SendTimingTest, MsUntilDueFollowsWhatTheSessionWaitsFor) {
    LogCapture log;
    for (const bool lowLatency : {false, true}) {
        SCOPED_TRACE(lowLatency ? "low latency" : "interval flush");
        Setting setting;
        setting.lowLatency = lowLatency;
        TimedPair pair(setting, LinkConfig{0, 0, 5, 0, 1});
        ASSERT_TRUE(pair.Connect());
        for (int i = 0; i < 40; ++i) pair.Frame();
        // Idle: only the next ping (or the quiet-time trim) is ahead, never a flush.
        const std::uint32_t idle = pair.client->MsUntilDue();
        EXPECT_GT(idle, 10u);
        EXPECT_LE(idle, Helper::PING_INTERVAL_MS);
        pair.client->Send(Message(1), Channel::Reliable);
        // Queued data: due at once with the mode on, else at the next flush.
        if (lowLatency) {
            EXPECT_EQ(pair.client->MsUntilDue(), 0u);
        } else {
            EXPECT_LE(pair.client->MsUntilDue(), setting.interval);
        }
        pair.client->Disconnect();
        EXPECT_EQ(pair.client->MsUntilDue(), Protocol::NOTHING_DUE);
    }
}

TEST(SendTimingTest, IdleSessionHoldsNothingBeyondItself) {
    LogCapture log;
    TimedPair pair(Setting(), LinkConfig{0, 0, 5, 0, 1});
    ASSERT_TRUE(pair.Connect());
    // Ten seconds of pings both ways: between a ping and its acknowledgement the session may hold
    // that ping; otherwise nothing but the peer object.
    std::size_t most = 0;
    int bare = 0;
    for (int i = 0; i < 10000; ++i) {
        pair.Frame();
        const std::size_t extra = pair.server->MemoryBytes() - sizeof(Peer);
        most = std::max(most, extra);
        bare += extra == 0 ? 1 : 0;
    }
    EXPECT_LE(most, 512u);
    EXPECT_GT(bare, 9000);
    EXPECT_EQ(pair.server->GetState(), State::Authority);
    // Data makes it grow, and it is given back once the session is quiet again.
    pair.client->Send(std::vector<std::uint8_t>(20000, 7), Channel::Reliable);
    for (int i = 0; i < 100; ++i) pair.Frame();
    ASSERT_EQ(pair.delivered.size(), 1u);
    EXPECT_GT(pair.server->MemoryBytes(), sizeof(Peer) + 20000);
    for (int i = 0; i < static_cast<int>(Peer::TRIM_AFTER_QUIET_MS) + 100; ++i) pair.Frame();
    EXPECT_LE(pair.server->MemoryBytes(), sizeof(Peer) + 512);
}

// Real sockets on loopback: a server with idle clients, its own accounting per connection, and
// the wait that wakes on a datagram.
struct Loopback {
    explicit Loopback(int count, Setting setting = {}) {
        setting.sendBufferSize = setting.receiveBufferSize = 1 << 16;
        server = std::make_unique<Server>(
            setting, [this](std::int32_t id) { ids.push_back(id); }, [](std::int32_t, DisconnectReason) {},
            [this](std::int32_t, ByteSegment m, Channel) { received.emplace_back(m.begin(), m.end()); });
        server->Connect("127.0.0.1", 0);
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<Client>(
                setting, [this] { ++connected; }, [](DisconnectReason) {}, Client::ReceiveCallback()));
            clients.back()->Connect("127.0.0.1", server->GetPort());
        }
    }
    void Turn() {
        server->EarlyUpdate();
        for (auto& c : clients) c->EarlyUpdate();
        for (auto& c : clients) c->AfterUpdate();
        server->AfterUpdate();
        server->Wait(2);
    }
    bool ConnectAll() {
        for (int i = 0; i < 5000 && (connected < static_cast<int>(clients.size()) ||
                                     ids.size() < clients.size());
             ++i) {
            Turn();
        }
        return connected == static_cast<int>(clients.size()) && ids.size() == clients.size();
    }

    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::int32_t> ids;
    std::vector<std::vector<std::uint8_t>> received;
    int connected = 0;
};

TEST(SendTimingTest, IdleConnectionsCostAtMostOneKilobyteEach) {
    LogCapture log;
    Loopback net(40);
    ASSERT_TRUE(net.ConnectAll());
    for (int i = 0; i < 50; ++i) net.Turn();
    EXPECT_LE(net.server->MemoryBytes() / net.server->ConnectionCount(), 1024u);
}

TEST(SendTimingTest, WaitWakesOnADatagramAndLeavesItForEarlyUpdate) {
    LogCapture log;
    Setting setting;
    setting.lowLatency = true;
    Loopback net(1, setting);
    ASSERT_TRUE(net.ConnectAll());
    for (int i = 0; i < 20; ++i) net.Turn();
    Client& client = *net.clients[0];
    EXPECT_GE(client.Socket(), 0);
    EXPECT_GE(net.server->Socket(), 0);
    EXPECT_NE(client.Socket(), net.server->Socket());
    // Nothing on its way: a zero wait only looks.
    net.server->EarlyUpdate();
    EXPECT_FALSE(net.server->Wait(0));
    const std::vector<std::uint8_t> hello = {1, 2, 3};
    client.Send(hello, Channel::Reliable);
    client.AfterUpdate();  // the mode sends it now
    // The cap is far beyond any loaded machine's loopback delay; the datagram ends the wait.
    ASSERT_TRUE(net.server->Wait(10000));
    EXPECT_TRUE(net.received.empty());
    net.server->EarlyUpdate();
    ASSERT_EQ(net.received.size(), 1u);
    EXPECT_EQ(net.received[0], hello);
    // The acknowledgement (sent in this step) wakes the client the same way.
    net.server->AfterUpdate();
    EXPECT_TRUE(client.Wait(10000));
    net.server->StopServer();
    EXPECT_EQ(net.server->Socket(), -1);
}

}  // namespace
}  // namespace Corvane::Udp
