// The server as a stranger, a flood or a careless caller meets it: stateless handshake answers
// that a sender must prove before it gets a session, limits, amplification, junk, oversized
// datagrams, returning clients, spoofed handshakes and proofs, and reentrant input. Real sockets
// on loopback; floods of spoofed senders go through the server's public input path with made-up
// loopback addresses.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Extensions.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Protocol.h>
#include <corvane/udp/Server.h>

namespace Corvane::Udp {
namespace {

using Testing::LogCapture;
using Clock = std::chrono::steady_clock;

Setting SmallBuffers() {
    Setting setting;
    setting.sendBufferSize = 256 * 1024;
    setting.receiveBufferSize = 256 * 1024;
    return setting;
}

// The first datagram a conforming client sends, as its peer builds it.
std::vector<std::uint8_t> ClientHandshake() {
    std::vector<std::uint8_t> first;
    Peer peer(
        Setting(), 0, [] {}, [] {}, [&](ByteSegment d) { first.assign(d.begin(), d.end()); }, {});
    peer.Handshake();
    peer.AfterUpdate();
    return first;
}

EndPoint Spoofed(std::uint32_t index) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(0x7F000000u | (2 + index / 50000));  // 127.0.0.2 and up: nobody listens
    v4.sin_port = htons(static_cast<std::uint16_t>(10000 + index % 50000));
    return EndPoint(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
}

struct Harness {
    std::unique_ptr<Server> server;
    std::vector<std::int32_t> connected;
    std::vector<std::pair<std::int32_t, DisconnectReason>> disconnected;
    std::function<void(std::int32_t)> onMessage;

    explicit Harness(const Setting& setting = SmallBuffers(), Server::Clock clock = {}) {
        server = std::make_unique<Server>(
            setting, [this](std::int32_t id) { connected.push_back(id); },
            [this](std::int32_t id, DisconnectReason reason) { disconnected.emplace_back(id, reason); },
            [this](std::int32_t id, ByteSegment message, Channel channel) {
                if (onMessage) onMessage(id);
                server->Send(id, message, channel);
            },
            std::move(clock));
        server->Connect("127.0.0.1", 0);
    }
    EndPoint Address() const { return EndPoint::Loopback4(server->GetPort()); }
};

// A client whose socket we own, so that a new session can come from the very same port. It
// follows the Client's receive rules over a plain peer.
struct ManualClient {
    int socket = -1;
    EndPoint server;
    std::unique_ptr<Peer> peer;
    int received = 0;
    int disconnected = 0;

    explicit ManualClient(const EndPoint& server) : server(server) {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const EndPoint any = EndPoint::Loopback4(0);
        ::bind(socket, any.Data(), any.Length());
        Start();
    }
    ~ManualClient() { ::close(socket); }
    // A fresh session from the same port; the old one vanishes without a goodbye.
    void Start() {
        peer = std::make_unique<Peer>(
            Setting(), 0, [] {}, [this] { ++disconnected; },
            [this](ByteSegment d) { ::sendto(socket, d.data(), d.size(), 0, server.Data(), server.Length()); },
            [this](ByteSegment, Channel) { ++received; });
        peer->Handshake();
    }
    void Pump() {
        std::uint8_t buffer[1500];
        for (;;) {
            const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
            if (got < 0) break;
            const ByteSegment datagram(buffer, static_cast<std::size_t>(got));
            // The client's own rule while its handshake is pending.
            if (!Connected() && !Client::IsHandshakeAnswer(datagram)) continue;
            peer->Input(datagram);
        }
        peer->EarlyUpdate();
        peer->AfterUpdate();
    }
    bool Connected() const { return peer->GetState() == State::Authority; }
};

bool RunUntil(Harness& h, const std::function<void()>& clients, const std::function<bool()>& done,
              double seconds = 10) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        h.server->EarlyUpdate();
        clients();
        h.server->AfterUpdate();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(ServerHardeningTest, SpoofedHandshakesAreAnsweredOnceEachAndLeaveNothingBehind) {
    LogCapture log;
    Harness h;
    const auto handshake = ClientHandshake();
    const std::size_t idle = h.server->MemoryBytes();
    constexpr std::uint32_t flood = 5000;
    for (std::uint32_t i = 0; i < flood; ++i) h.server->Input(Spoofed(i), handshake);
    // Answered, one datagram each, and forgotten: no session, no table, no memory.
    const auto& statistics = h.server->GetStatistics();
    EXPECT_EQ(statistics.handshakesAnswered, flood);
    EXPECT_EQ(h.server->ConnectionCount(), 0u);
    EXPECT_EQ(h.server->MemoryBytes(), idle);
    EXPECT_TRUE(h.connected.empty());
    EXPECT_EQ(statistics.unprovenBytesReceived, flood * handshake.size());
    EXPECT_LE(statistics.unprovenBytesSent, 2 * statistics.unprovenBytesReceived);
    // Nothing is ever sent to them again, and a legitimate client still gets in and echoes.
    ManualClient legitimate(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { legitimate.Pump(); }, [&] { return legitimate.Connected() && h.connected.size() == 1; }));
    const std::vector<std::uint8_t> message(300, 7);
    legitimate.peer->Send(message, Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { legitimate.Pump(); }, [&] { return legitimate.received == 1; }));
    EXPECT_EQ(statistics.handshakesAnswered, flood + 1);
    EXPECT_EQ(h.server->ConnectionCount(), 1u);
    // A flood of lines is not: one line per kind per second plus the summaries.
    EXPECT_LT(log.warn.size() + log.info.size(), 60u);
}

TEST(ServerHardeningTest, JunkAndWrongCookiesAreCheapAndQuiet) {
    LogCapture log;
    Harness h;
    ManualClient victim(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { victim.Pump(); }, [&] { return h.connected.size() == 1; }));
    std::vector<std::uint8_t> junk(40, 1);
    std::vector<std::uint8_t> wrongCookie = junk;
    wrongCookie[1] = 0x55;
    for (std::uint32_t i = 0; i < 20000; ++i) {
        h.server->Input(Spoofed(i), junk);
        junk[2 + i % 30] ^= static_cast<std::uint8_t>(i);
        // Aimed at the victim's own address: dropped, the victim stays.
        const ManualClient& v = victim;
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        getsockname(v.socket, reinterpret_cast<sockaddr*>(&address), &length);
        h.server->Input(EndPoint(reinterpret_cast<const sockaddr*>(&address), length), wrongCookie);
    }
    const auto& statistics = h.server->GetStatistics();
    EXPECT_EQ(statistics.junk, 20000u);
    EXPECT_EQ(statistics.wrongCookie, 20000u);
    EXPECT_EQ(h.server->ConnectionCount(), 1u);
    EXPECT_EQ(LogCapture::CountPrefix(log.warn, "P2P丢弃了无效的签名缓存。"), 1);
    victim.peer->Send(std::vector<std::uint8_t>(10, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { victim.Pump(); }, [&] { return victim.received == 1; }));
    EXPECT_TRUE(h.disconnected.empty());
    // The second is over: one summary of what was held back.
    ASSERT_TRUE(RunUntil(
        h, [&] { victim.Pump(); },
        [&] { return LogCapture::Count(log.warn, "P2P丢弃了无效的签名缓存 suppressed 19999") == 1; }, 5));
}

// Anyone can become a client: what a connected client sends must not buy a line per datagram
// either. Datagrams stamped with the right cookie that the ARQ layer refuses (an unknown command,
// a length past the end) are dropped with a rate-limited warning.
TEST(ServerHardeningTest, MalformedDatagramsOfAConnectedClientAreQuiet) {
    LogCapture log;
    Harness h;
    ManualClient client(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return h.connected.size() == 1 && client.Connected(); }));
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(client.socket, reinterpret_cast<sockaddr*>(&address), &length);
    const EndPoint at(reinterpret_cast<const sockaddr*>(&address), length);
    std::vector<std::uint8_t> bad(5 + 24, 0);
    bad[0] = static_cast<std::uint8_t>(Channel::Reliable);
    Helper::Encode32U(bad.data(), 1, client.peer->GetReceiveCookie());
    for (int i = 0; i < 5000; ++i) {
        bad[5 + 4] = static_cast<std::uint8_t>(i % 2 == 0 ? 99 : Protocol::CMD_PUSH);  // unknown command
        Helper::Encode32U(bad.data(), 5 + 20, i % 2 == 0 ? 0u : 1000u);                // or a length past the end
        h.server->Input(at, bad);
    }
    // The same behind the handshakes of strangers from many addresses: answered, never parsed.
    std::vector<std::uint8_t> smuggled = ClientHandshake();
    smuggled.insert(smuggled.end(), bad.begin() + 5, bad.end());
    for (std::uint32_t i = 0; i < 200; ++i) h.server->Input(Spoofed(i), smuggled);
    EXPECT_EQ(h.server->GetStatistics().handshakesAnswered, 201u);
    EXPECT_EQ(h.server->ConnectionCount(), 1u);
    EXPECT_LE(LogCapture::CountPrefix(log.warn, "P2P输入消息失败。"), 2);
    client.peer->Send(std::vector<std::uint8_t>(10, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return client.received == 1; }));
    EXPECT_TRUE(h.disconnected.empty());
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); },
        [&] { return LogCapture::CountPrefix(log.warn, "P2P输入消息失败 suppressed ") >= 1; }, 5));
}

// A real Client against a raw socket that plays the server (a peer answers the handshake), so
// that a test can send the client anything from the server's own address.
struct FakeServer {
    int raw = -1;
    EndPoint clientAddress;
    std::unique_ptr<Peer> answer;
    std::unique_ptr<Client> client;
    bool connected = false;
    int disconnects = 0;
    int received = 0;

    explicit FakeServer(const Setting& clientSetting) {
        raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        EndPoint local = EndPoint::Loopback4(0);
        ::bind(raw, local.Data(), local.Length());
        socklen_t length = EndPoint::Capacity();
        getsockname(raw, local.Data(), &length);
        local.SetLength(length);
        client = std::make_unique<Client>(
            clientSetting, [this] { connected = true; }, [this](DisconnectReason) { ++disconnects; },
            [this](ByteSegment, Channel) { ++received; });
        answer = std::make_unique<Peer>(
            Setting(), 4242, [this] { answer->Handshake(); }, [] {}, [this](ByteSegment d) { SendRaw(d); },
            Peer::ReceiveCallback());
        client->Connect("127.0.0.1", local.Port());
    }
    ~FakeServer() { ::close(raw); }
    void SendRaw(ByteSegment d) const {
        ::sendto(raw, d.data(), d.size(), 0, clientAddress.Data(), clientAddress.Length());
    }
    void Pump() {
        std::uint8_t buffer[1500];
        for (;;) {
            socklen_t size = EndPoint::Capacity();
            const ssize_t got = ::recvfrom(raw, buffer, sizeof(buffer), 0, clientAddress.Data(), &size);
            if (got < 0) break;
            clientAddress.SetLength(size);
            answer->Input(ByteSegment(buffer, static_cast<std::size_t>(got)));
        }
        answer->EarlyUpdate();
        answer->AfterUpdate();
        client->EarlyUpdate();
        client->AfterUpdate();
    }
    bool Connect() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!connected && Clock::now() < deadline) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return connected;
    }
};

// The same on the client: anyone who spoofs the server's address can send it datagrams with a
// wrong cookie or contents the ARQ layer refuses.
TEST(ServerHardeningTest, ForgedDatagramsAtAClientAreQuiet) {
    LogCapture log;
    FakeServer f(SmallBuffers());
    ASSERT_TRUE(f.Connect());
    std::vector<std::uint8_t> bad(5 + 24, 0);
    bad[0] = static_cast<std::uint8_t>(Channel::Reliable);
    for (int i = 0; i < 3000; ++i) {
        Helper::Encode32U(bad.data(), 1, i % 2 == 0 ? 0x55u : 0u);  // a wrong cookie, or the client's own
        bad[5 + 4] = 99;                                            // an unknown command
        f.SendRaw(bad);
        if (i % 100 == 99) f.client->EarlyUpdate();
    }
    for (int i = 0; i < 20; ++i) {
        f.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LE(LogCapture::CountPrefix(log.warn, "P2P丢弃了无效的签名缓存。"), 2);
    EXPECT_LE(LogCapture::CountPrefix(log.warn, "P2P输入消息失败。"), 2);
    EXPECT_EQ(f.disconnects, 0);
    EXPECT_EQ(f.client->GetState(), State::Connected);
}

// The client reads at most the receive budget per EarlyUpdate, as the server does: a flood
// aimed at it (from the server's address) cannot hold its frame, the rest waits in the socket.
TEST(ServerHardeningTest, AClientReadsAtMostItsBudgetPerFrame) {
    LogCapture log;
    Setting setting = SmallBuffers();
    setting.receiveBudget = 16;
    FakeServer f(setting);
    ASSERT_TRUE(f.Connect());
    // Unreliable messages stamped with the client's (zero) cookie: each one reaches the runtime.
    std::vector<std::uint8_t> message(5 + 8, 1);
    message[0] = static_cast<std::uint8_t>(Channel::Unreliable);
    Helper::Encode32U(message.data(), 1, 0);
    for (int i = 0; i < 100; ++i) f.SendRaw(message);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.client->EarlyUpdate();
    EXPECT_EQ(f.received, 16);
    for (int i = 0; i < 50 && f.received < 100; ++i) f.client->EarlyUpdate();
    EXPECT_EQ(f.received, 100);
}

// A client that comes back from the same port (its old session still running at the server) is
// served as soon as it proves its address: its old session ends at once as Replaced, held back
// from the answer on and then muted, so that nothing of it reaches the new one. A spoofed
// handshake from that address changes nothing.
TEST(ServerHardeningTest, AReturningClientReplacesItsOldSessionAsSoonAsItProvesItsAddress) {
    LogCapture log;
    Harness h;
    ManualClient client(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return h.connected.size() == 1 && client.Connected(); }));
    const std::int32_t first = h.connected[0];
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(client.socket, reinterpret_cast<sockaddr*>(&address), &length);
    const EndPoint at(reinterpret_cast<const sockaddr*>(&address), length);
    // A spoofed fresh handshake from the live session's address: answered (the client takes the
    // answer as a duplicate), but the live session stays and echoes.
    h.server->Input(at, ClientHandshake());
    client.peer->Send(std::vector<std::uint8_t>(10, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return client.received == 1; }));
    EXPECT_TRUE(h.disconnected.empty());
    EXPECT_EQ(h.connected.size(), 1u);
    // The client vanishes without a goodbye (its old session pings on into its socket) and comes
    // back from the same port a little later, long before the old session would time out.
    RunUntil(
        h, [] {}, [] { return false; }, 2.2);
    client.Start();
    client.received = 0;
    const auto started = Clock::now();
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return h.connected.size() == 2 && client.Connected(); }));
    // Served without waiting for the old session to fall silent (generous for a loaded machine).
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
    ASSERT_EQ(h.disconnected.size(), 1u);
    EXPECT_EQ(h.disconnected[0], std::make_pair(first, DisconnectReason::Replaced));
    EXPECT_NE(h.connected[1], first);
    EXPECT_EQ(h.server->ConnectionCount(), 1u);
    EXPECT_EQ(h.server->GetStatistics().replaced, 1u);
    for (int i = 0; i < 3; ++i) client.peer->Send(std::vector<std::uint8_t>(10, 2), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return client.received == 3; }));
    RunUntil(
        h, [&] { client.Pump(); }, [] { return false; }, 1.5);
    EXPECT_EQ(client.received, 3);
    EXPECT_EQ(client.disconnected, 0);  // the old session's goodbye never reached the new one
    EXPECT_EQ(h.disconnected.size(), 1u);
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端 " + std::to_string(first) + " 断开连接，原因：Replaced"), 1);
}

TEST(ServerHardeningTest, IdsAreUniqueNonZeroAndNotDerivedFromTheAddress) {
    LogCapture log;
    const auto handshake = ClientHandshake();
    std::set<std::int32_t> ids[2];
    for (int round = 0; round < 2; ++round) {
        Harness h;
        std::vector<std::unique_ptr<ManualClient>> clients;
        for (int i = 0; i < 12; ++i) clients.push_back(std::make_unique<ManualClient>(h.Address()));
        ASSERT_TRUE(RunUntil(
            h,
            [&] {
                for (auto& c : clients) c->Pump();
            },
            [&] { return h.connected.size() == clients.size(); }));
        ids[round].insert(h.connected.begin(), h.connected.end());
        EXPECT_EQ(ids[round].size(), clients.size());
        EXPECT_EQ(ids[round].count(0), 0u);
    }
    // Two servers hand out unrelated ids (equal ones would mean ids follow the addresses).
    std::vector<std::int32_t> common;
    std::set_intersection(ids[0].begin(), ids[0].end(), ids[1].begin(), ids[1].end(), std::back_inserter(common));
    EXPECT_TRUE(common.empty());
}

TEST(ServerHardeningTest, OversizedDatagramIsDroppedNotParsedCut) {
    LogCapture log;
    Harness h;
    // A valid handshake padded past the datagram limit: cut to 1200 bytes it would be accepted.
    std::vector<std::uint8_t> big = ClientHandshake();
    big.resize(1201, 0);
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    const EndPoint target = h.Address();
    ::sendto(raw, big.data(), big.size(), 0, target.Data(), target.Length());
    ::close(raw);
    ASSERT_TRUE(RunUntil(
        h, [] {}, [&] { return h.server->GetStatistics().oversized == 1; }, 5));
    EXPECT_EQ(LogCapture::CountPrefix(log.warn, "服务器丢弃了来自 "), 1);
    h.server->Input(EndPoint::Loopback4(9), big);
    EXPECT_EQ(h.server->GetStatistics().oversized, 2u);
    EXPECT_EQ(h.server->GetStatistics().handshakesAnswered, 0u);
}

TEST(ServerHardeningTest, ConnectionLimitRefusesTheNextClient) {
    LogCapture log;
    Setting setting = SmallBuffers();
    setting.maxConnections = 1;
    Harness h(setting);
    ManualClient first(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { first.Pump(); }, [&] { return h.connected.size() == 1; }));
    ManualClient second(h.Address());
    RunUntil(
        h, [&] { second.Pump(); }, [] { return false; }, 0.3);
    EXPECT_EQ(h.connected.size(), 1u);
    EXPECT_GE(h.server->GetStatistics().refusedConnectionsFull, 1u);
    EXPECT_FALSE(second.Connected());
}

TEST(ServerHardeningTest, CallbacksMayFeedTheServerWhileItIterates) {
    LogCapture log;
    Harness h;
    const auto handshake = ClientHandshake();
    std::uint32_t fed = 0;
    h.onMessage = [&](std::int32_t) {
        for (int i = 0; i < 64; ++i) h.server->Input(Spoofed(fed++), handshake);
    };
    ManualClient client(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return h.connected.size() == 1; }));
    for (int i = 0; i < 5; ++i) client.peer->Send(std::vector<std::uint8_t>(10, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return client.received == 5; }));
    EXPECT_EQ(h.server->GetStatistics().handshakesAnswered, fed + 1);
    EXPECT_EQ(h.server->ConnectionCount(), 1u);
}

// What the runtime's connect callback throws ends that session as an exception in a peer's own
// callbacks does, with its error line; the server goes on reading and takes the next client.
TEST(ServerHardeningTest, AThrowingConnectCallbackEndsThatSessionOnly) {
    LogCapture log;
    Harness h;
    bool thrown = false;
    h.server->OnConnected = [&](std::int32_t id) {
        h.connected.push_back(id);
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("no room");
        }
    };
    int escaped = 0;
    const auto step = [&](ManualClient& client) {
        try {
            h.server->EarlyUpdate();
        } catch (const std::exception&) {
            ++escaped;
        }
        client.Pump();
        h.server->AfterUpdate();
    };
    ManualClient first(h.Address());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (h.disconnected.empty() && Clock::now() < deadline) {
        step(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(escaped, 0);
    ASSERT_EQ(h.disconnected.size(), 1u);
    EXPECT_EQ(h.disconnected[0], std::make_pair(h.connected.at(0), DisconnectReason::Refused));
    EXPECT_EQ(LogCapture::Count(log.error, "P2P发生异常，断开连接。\nno room."), 1);
    ManualClient second(h.Address());
    while (h.connected.size() < 2 && Clock::now() < deadline) {
        step(second);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(h.connected.size(), 2u);
    second.peer->Send(std::vector<std::uint8_t>(10, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        h, [&] { second.Pump(); }, [&] { return second.received == 1; }));
}

TEST(ServerHardeningTest, ABlasterCannotStarveReliableEchoes) {
    LogCapture log;
    Harness h;
    ManualClient client(h.Address());
    ASSERT_TRUE(RunUntil(
        h, [&] { client.Pump(); }, [&] { return h.connected.size() == 1; }));
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> blasted{0};
    const EndPoint target = h.Address();
    std::thread blaster([&] {
        const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
        std::vector<std::uint8_t> junk(64, 1);  // starts like a reliable datagram: the old costly path
        while (!stop.load(std::memory_order_relaxed)) {
            ::sendto(raw, junk.data(), junk.size(), 0, target.Data(), target.Length());
            blasted.fetch_add(1, std::memory_order_relaxed);
        }
        ::close(raw);
    });
    int echoed = 0;
    bool ok = true;
    for (int i = 0; i < 10 && ok; ++i) {
        client.peer->Send(std::vector<std::uint8_t>(100, static_cast<std::uint8_t>(i)), Channel::Reliable);
        ok = RunUntil(
            h, [&] { client.Pump(); }, [&] { return client.received == i + 1; }, 20);
        echoed = client.received;
    }
    stop = true;
    blaster.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(echoed, 10);
    EXPECT_GT(blasted.load(), 1000u);
    EXPECT_TRUE(h.disconnected.empty());
}

// Regression for the silent loss of a session: the client's cookie is zero by design, so every
// server session aimed at one client address stamps the same cookie. Datagrams of an older session
// reaching a new one at that address (pings, acknowledgements, its goodbye) were taken in: an old
// acknowledgement marked the new handshake as delivered, old segments sat in the new receive
// window and were delivered in place of the new session's own, a stale goodbye ended it at
// information level only. A pending client now takes in only a handshake answer.
TEST(ServerHardeningTest, APendingClientTakesInOnlyAHandshakeAnswer) {
    LogCapture log;
    std::vector<std::vector<std::uint8_t>> out;
    Peer server(
        Setting(), 4242, [&] {}, [] {}, [&](ByteSegment d) { out.emplace_back(d.begin(), d.end()); }, {});
    server.Input(ClientHandshake());
    server.EarlyUpdate();
    server.Handshake();
    server.AfterUpdate();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Client::IsHandshakeAnswer(out[0]));
    EXPECT_FALSE(Server::IsHandshakeDatagram(out[0]));
    EXPECT_TRUE(Server::IsHandshakeDatagram(ClientHandshake()));
    // A later datagram of the same session: a ping and the acknowledgements, no handshake.
    out.clear();
    server.Send(std::vector<std::uint8_t>(3, 1), Channel::Reliable);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    server.AfterUpdate();
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(Client::IsHandshakeAnswer(out.back()));
    std::vector<std::uint8_t> cut = ClientHandshake();
    EXPECT_FALSE(Client::IsHandshakeAnswer(std::vector<std::uint8_t>(cut.begin(), cut.begin() + 20)));
}

TEST(ServerHardeningTest, NonsenseSettingsAreReplacedByDefaultsWithALine) {
    struct Case {
        const char* field;
        std::function<void(Setting&)> set;
        std::function<bool(const Setting&)> isDefault;
    };
    const Setting defaults;
    const std::vector<Case> cases = {
        {"receivePacketSize", [](Setting& s) { s.receivePacketSize = 0; },
         [&](const Setting& s) { return s.receivePacketSize == defaults.receivePacketSize; }},
        {"receivePacketSize", [](Setting& s) { s.receivePacketSize = 1; },
         [&](const Setting& s) { return s.receivePacketSize == defaults.receivePacketSize; }},
        {"receivePacketSize", [](Setting& s) { s.receivePacketSize = 16; },
         [&](const Setting& s) { return s.receivePacketSize == defaults.receivePacketSize; }},
        {"maxTransferUnit", [](Setting& s) { s.maxTransferUnit = 20; },
         [&](const Setting& s) { return s.maxTransferUnit == defaults.maxTransferUnit; }},
        {"timeout", [](Setting& s) { s.timeout = 0; }, [&](const Setting& s) { return s.timeout == defaults.timeout; }},
        {"interval", [](Setting& s) { s.interval = 0; },
         [&](const Setting& s) { return s.interval == defaults.interval; }},
        {"maxConnections", [](Setting& s) { s.maxConnections = 0; },
         [&](const Setting& s) { return s.maxConnections == defaults.maxConnections; }},
        {"cookieSlotMs", [](Setting& s) { s.cookieSlotMs = 10; },
         [&](const Setting& s) { return s.cookieSlotMs == defaults.cookieSlotMs; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        LogCapture log;
        Setting bad;
        c.set(bad);
        const Setting fixed = bad.Validated();
        EXPECT_TRUE(c.isDefault(fixed));
        ASSERT_EQ(log.error.size(), 1u);
        EXPECT_EQ(log.error[0].rfind(std::string("设置 ") + c.field + " = ", 0), 0u) << log.error[0];
    }
    LogCapture log;
    Setting fine;
    fine.receivePacketSize = 256;
    EXPECT_EQ(fine.Validated().receivePacketSize, 256u);
    EXPECT_TRUE(log.error.empty());
}

TEST(ServerHardeningTest, BindAddressListensThereOnly) {
    LogCapture log;
    for (const char* address : {"127.0.0.1", "::1", "", "::"}) {
        SCOPED_TRACE(address);
        Server server(Setting(), {}, {}, {});
        server.Connect(address, 0);
        EXPECT_TRUE(server.IsActive());
    }
    Server server(Setting(), {}, {}, {});
    server.Connect("not an address", 0);
    EXPECT_FALSE(server.IsActive());
    EXPECT_EQ(LogCapture::Count(log.error, "服务器启动失败！\n无效的绑定地址：not an address"), 1);
}

}  // namespace
}  // namespace Corvane::Udp

namespace Corvane::Udp {
namespace {

// The lost bulk connection, replayed deterministically: an older server session with the same
// client address (a client port reused while the old session still ran) ends with a goodbye of
// serial number 9, which reaches the new client while its handshake is pending. Both sessions
// stamp the client's zero cookie, so the stale segment used to be stored in the new receive
// window and delivered in place of the new session's own serial number 9: the new session ended
// as "goodbye received", at information level only, some seconds into the transfer.
TEST(ServerHardeningTest, AStaleGoodbyeOfAnOlderSessionDoesNotEndTheNewOne) {
    LogCapture log;
    const int raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    EndPoint local = EndPoint::Loopback4(0);
    ASSERT_EQ(::bind(raw, local.Data(), local.Length()), 0);
    socklen_t length = EndPoint::Capacity();
    getsockname(raw, local.Data(), &length);
    local.SetLength(length);

    // The old session: a client that completes its handshake and pings for a while, then
    // vanishes; the server side pings on unanswered and finally says goodbye.
    std::uint64_t oldNow = 0;
    std::vector<std::vector<std::uint8_t>> oldOut, toOld;
    Peer old(
        Setting(), 111, [&] { old.Handshake(); }, [] {},
        [&](ByteSegment d) { oldOut.emplace_back(d.begin(), d.end()); }, {}, [&oldNow] { return oldNow; });
    Peer oldClient(
        Setting(), 0, [] {}, [] {}, [&](ByteSegment d) { toOld.emplace_back(d.begin(), d.end()); }, {},
        [&oldNow] { return oldNow; });
    oldClient.Handshake();
    for (int i = 0; i < 60; ++i) {
        oldNow += 100;
        for (const auto& d : toOld) old.Input(d);
        toOld.clear();
        for (const auto& d : oldOut) oldClient.Input(d);
        oldOut.clear();
        old.EarlyUpdate();
        oldClient.EarlyUpdate();
        old.AfterUpdate();
        oldClient.AfterUpdate();
    }
    ASSERT_EQ(old.GetState(), State::Authority);
    for (int i = 0; i < 3; ++i) {
        oldNow += 1000;
        old.EarlyUpdate();
        old.AfterUpdate();
    }
    old.Disconnect();
    ASSERT_GE(old.GetProtocol().sendNextSegment, 8u);
    const std::vector<std::uint8_t> staleGoodbye = oldOut.back();
    ASSERT_FALSE(Client::IsHandshakeAnswer(staleGoodbye));

    // The new client, talking to our socket; the new server session answers through it.
    int clientDisconnects = 0;
    bool clientConnected = false;
    Client client(
        Setting(), [&] { clientConnected = true; }, [&](DisconnectReason) { ++clientDisconnects; }, {});
    client.Connect("127.0.0.1", local.Port());
    std::uint64_t newNow = 0;
    EndPoint clientAddress;
    std::unique_ptr<Peer> fresh;
    // Its clock runs fast (pings in quick succession) while the client's pings follow real time.
    Setting patient;
    patient.timeout = 600000;
    fresh = std::make_unique<Peer>(
        patient, 222, [&] { fresh->Handshake(); }, [] {},
        [&](ByteSegment d) { ::sendto(raw, d.data(), d.size(), 0, clientAddress.Data(), clientAddress.Length()); },
        Peer::ReceiveCallback(), [&newNow] { return newNow; });
    bool staleSent = false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && newNow < 14000) {
        std::uint8_t buffer[1500];
        for (;;) {
            socklen_t size = EndPoint::Capacity();
            const ssize_t got = ::recvfrom(raw, buffer, sizeof(buffer), 0, clientAddress.Data(), &size);
            if (got < 0) break;
            clientAddress.SetLength(size);
            if (!staleSent) {
                // The client's handshake arrived: the old session's goodbye overtakes our answer.
                ::sendto(raw, staleGoodbye.data(), staleGoodbye.size(), 0, clientAddress.Data(), size);
                staleSent = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                client.EarlyUpdate();
            }
            fresh->Input(ByteSegment(buffer, static_cast<std::size_t>(got)));
        }
        fresh->EarlyUpdate();
        fresh->AfterUpdate();
        client.EarlyUpdate();
        client.AfterUpdate();
        // The new session's clock runs fast: a ping (the next serial number) every turn or so.
        newNow += clientConnected ? 200 : 20;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(raw);
    ASSERT_TRUE(staleSent);
    EXPECT_TRUE(clientConnected);
    EXPECT_GE(fresh->GetProtocol().sendNextSegment, 12u);  // well past the stale serial number 9
    EXPECT_EQ(clientDisconnects, 0) << (log.warn.empty() ? "" : log.warn.back()) << " "
                                    << (log.error.empty() ? "" : log.error.back());
    EXPECT_EQ(client.GetState(), State::Connected);
}

}  // namespace
}  // namespace Corvane::Udp

#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

EndPoint LocalAddress(int socket) {
    EndPoint local;
    socklen_t length = EndPoint::Capacity();
    getsockname(socket, local.Data(), &length);
    local.SetLength(length);
    return local;
}

// What a client sends once it has taken the answer: an acknowledgement of our serial number 0,
// stamped with `cookie`, saying that serial number 0 is all it has received (`una` 1).
std::vector<std::uint8_t> Proof(std::uint32_t cookie, Channel channel = Channel::Reliable, std::uint32_t una = 1) {
    std::vector<std::uint8_t> datagram = {static_cast<std::uint8_t>(channel), 0, 0, 0, 0};
    Helper::Encode32U(datagram.data(), 1, cookie);
    Testing::WireSegment ack;
    ack.command = Protocol::CMD_ACK;
    ack.unAcknowledge = una;
    ack.AppendTo(datagram);
    return datagram;
}

TEST(ServerHardeningTest, OnlyADatagramStampedWithTheSendersOwnRecentCookieCreatesASession) {
    LogCapture log;
    const Setting setting = SmallBuffers();
    const std::uint64_t slot = static_cast<std::uint64_t>(setting.cookieSlotMs);
    std::uint64_t now = 200 * slot;  // the start of a slot
    std::vector<std::int32_t> connected;
    // No socket: the answers are dropped; what counts is what the server keeps.
    Server server(
        setting, [&](std::int32_t id) { connected.push_back(id); }, {}, {}, [&now] { return now; });
    const EndPoint sender = Spoofed(1), neighbour = Spoofed(2);
    server.Input(sender, ClientHandshake());
    const auto cookie = static_cast<std::uint32_t>(server.AnswerCookie(sender));
    ASSERT_NE(cookie, 0u);
    ASSERT_NE(cookie, static_cast<std::uint32_t>(server.AnswerCookie(neighbour)));
    std::vector<std::uint8_t> cut = Proof(cookie);
    cut.resize(cut.size() - 1);
    std::vector<std::uint8_t> pastTheEnd = Proof(cookie);
    Helper::Encode32U(pastTheEnd.data(), 5 + 20, 1);
    struct Case {
        const char* what;
        EndPoint from;
        std::vector<std::uint8_t> datagram;
    };
    const std::vector<Case> cases = {
        {"a cookie one bit off", sender, Proof(cookie ^ 1)},
        {"the neighbour's cookie", sender, Proof(static_cast<std::uint32_t>(server.AnswerCookie(neighbour)))},
        {"the right cookie from the neighbour", neighbour, Proof(cookie)},
        {"a zero cookie", sender, Proof(0)},
        {"the unreliable channel", sender, Proof(cookie, Channel::Unreliable)},
        {"more received than our answer", sender, Proof(cookie, Channel::Reliable, 7)},
        {"nothing received yet", sender, Proof(cookie, Channel::Reliable, 0)},
        {"no whole segment", sender, cut},
        {"a segment past the end", sender, pastTheEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Input(c.from, c.datagram);
        EXPECT_TRUE(connected.empty());
        EXPECT_EQ(server.ConnectionCount(), 0u);
    }
    EXPECT_EQ(server.GetStatistics().junk, cases.size());
    // The next slot still takes it: the session starts where the handshake left it.
    now += slot + slot / 2;
    server.Input(sender, Proof(cookie));
    ASSERT_EQ(connected.size(), 1u);
    const Connection* c = server.GetConnection(connected[0]);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(c->peer->GetCookie()), cookie);
    EXPECT_EQ(c->peer->GetState(), State::Authority);
    EXPECT_EQ(c->peer->GetProtocol().sendNextSegment, 1u);
    EXPECT_EQ(c->peer->GetProtocol().receiveNextSegment, 1u);
    // Two slots on, an answer can no longer be proven.
    server.Input(neighbour, ClientHandshake());
    const auto late = static_cast<std::uint32_t>(server.AnswerCookie(neighbour));
    now += 2 * slot;
    server.Input(neighbour, Proof(late));
    EXPECT_EQ(connected.size(), 1u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// Both cookies of an address stay valid for a while, so a sender that proved it could swap
// sessions with each datagram, alternating them: every swap a new session, an ended one and
// their lines. A session is replaced at once only when it is not brand new.
TEST(ServerHardeningTest, AlternatingProofsReplaceASessionAtMostOnceAPingInterval) {
    LogCapture log;
    const Setting setting = SmallBuffers();
    std::uint64_t now = 200 * static_cast<std::uint64_t>(setting.cookieSlotMs);
    std::vector<std::int32_t> connected;
    std::vector<DisconnectReason> ended;
    Server server(
        setting, [&](std::int32_t id) { connected.push_back(id); },
        [&](std::int32_t, DisconnectReason reason) { ended.push_back(reason); }, {}, [&now] { return now; });
    const EndPoint sender = Spoofed(1);
    server.Input(sender, ClientHandshake());
    const auto first = static_cast<std::uint32_t>(server.AnswerCookie(sender));
    server.Input(sender, Proof(first));
    ASSERT_EQ(connected.size(), 1u);
    // The client comes back a while later: its new session takes over at once.
    now += 1500;
    server.Input(sender, ClientHandshake());
    const auto second = static_cast<std::uint32_t>(server.AnswerCookie(sender));
    ASSERT_NE(second, first);
    server.Input(sender, Proof(second));
    ASSERT_EQ(connected.size(), 2u);
    ASSERT_EQ(ended, std::vector<DisconnectReason>{DisconnectReason::Replaced});
    // Then both proofs in turn, a thousand times in just under a second: no more sessions.
    for (int i = 0; i < 1000; ++i) {
        now += 0.9 * static_cast<double>(Helper::PING_INTERVAL_MS) / 1000;
        server.Input(sender, Proof(i % 2 == 0 ? first : second));
    }
    EXPECT_EQ(connected.size(), 2u);
    EXPECT_EQ(server.GetStatistics().replaced, 1u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    // A ping interval after the last one, a proof replaces again.
    now += Helper::PING_INTERVAL_MS;
    server.Input(sender, Proof(first));
    EXPECT_EQ(connected.size(), 3u);
    EXPECT_EQ(server.GetStatistics().replaced, 2u);
    EXPECT_LE(log.warn.size(), 10u);
}

TEST(ServerHardeningTest, EachHandshakeGetsOneSmallAnswerAndNothingMore) {
    LogCapture log;
    // One time slot throughout (no session is made here, so nothing else needs the clock to run).
    const Server::Clock frozen = [] { return std::uint64_t{1000000}; };
    Harness h(SmallBuffers(), frozen);
    const auto handshake = ClientHandshake();
    const EndPoint target = h.Address();
    int raws[2];
    for (int& raw : raws) {
        raw = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const EndPoint any = EndPoint::Loopback4(0);
        ASSERT_EQ(::bind(raw, any.Data(), any.Length()), 0);
    }
    // The first sends its handshake twice (a retransmission), the second once.
    for (int raw : {raws[0], raws[0], raws[1]}) {
        ::sendto(raw, handshake.data(), handshake.size(), 0, target.Data(), target.Length());
    }
    std::vector<std::vector<std::uint8_t>> answers[2];
    RunUntil(
        h,
        [&] {
            for (int i = 0; i < 2; ++i) {
                std::uint8_t buffer[1500];
                for (ssize_t got; (got = ::recv(raws[i], buffer, sizeof(buffer), 0)) > 0;) {
                    answers[i].emplace_back(buffer, buffer + got);
                }
            }
        },
        [] { return false; }, 0.5);
    ASSERT_EQ(answers[0].size(), 2u);
    ASSERT_EQ(answers[1].size(), 1u);
    std::uint32_t cookies[2] = {};
    for (int i = 0; i < 2; ++i) {
        for (const auto& answer : answers[i]) {
            EXPECT_TRUE(Client::IsHandshakeAnswer(answer));
            EXPECT_LE(answer.size(), 2 * handshake.size());
            // The acknowledgement of the handshake, then ours carrying the cookie.
            const auto segments =
                Testing::WireSegment::Parse(std::vector<std::uint8_t>(answer.begin() + 5, answer.end()));
            ASSERT_EQ(segments.size(), 2u);
            EXPECT_EQ(segments[0].command, Protocol::CMD_ACK);
            EXPECT_EQ(segments[1].unAcknowledge, 1u);
            ASSERT_EQ(segments[1].payload.size(), 5u);
            ASSERT_TRUE(Helper::Decode32U(ByteSegment(segments[1].payload), 1, cookies[i]));
            EXPECT_EQ(cookies[i], static_cast<std::uint32_t>(h.server->AnswerCookie(LocalAddress(raws[i]))));
        }
    }
    EXPECT_NE(cookies[0], 0u);
    EXPECT_NE(cookies[0], cookies[1]);
    // Another server (another secret) answers the same address with another cookie.
    Harness other(SmallBuffers(), frozen);
    EXPECT_NE(static_cast<std::uint32_t>(other.server->AnswerCookie(LocalAddress(raws[0]))), cookies[0]);
    EXPECT_EQ(h.server->ConnectionCount(), 0u);
    EXPECT_EQ(h.server->GetStatistics().handshakesAnswered, 3u);
    for (int raw : raws) ::close(raw);
}

// A fresh handshake from the address of a session whose client fell silent holds that session's
// datagrams back (they would land in the new session's stream at the client); a live one keeps
// sending, and its client's next datagram lifts the hold. Nobody is replaced without a proof.
TEST(ServerHardeningTest, AHandshakeHoldsBackOnlyASilentSessionAtItsAddress) {
    LogCapture log;
    std::uint64_t now = 1000000;
    std::vector<std::int32_t> connected;
    Server server(
        SmallBuffers(), [&](std::int32_t id) { connected.push_back(id); }, {}, {}, [&now] { return now; });
    const EndPoint sender = Spoofed(7);
    server.Input(sender, ClientHandshake());
    const auto cookie = static_cast<std::uint32_t>(server.AnswerCookie(sender));
    server.Input(sender, Proof(cookie));
    ASSERT_EQ(connected.size(), 1u);
    const Connection* session = server.GetConnection(connected[0]);
    ASSERT_NE(session, nullptr);
    now += 500;
    server.Input(sender, ClientHandshake());
    EXPECT_FALSE(session->quiet);
    now += 2500;
    server.Input(sender, ClientHandshake());
    EXPECT_TRUE(session->quiet);
    // The new answer's cookie differs from the session's, so a proof cannot pass for its traffic.
    EXPECT_NE(static_cast<std::uint32_t>(server.AnswerCookie(sender)), cookie);
    server.Input(sender, Proof(cookie));
    EXPECT_FALSE(session->quiet);
    EXPECT_EQ(connected.size(), 1u);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(server.GetStatistics().replaced, 0u);
}

// Well-formed handshakes from real sockets as fast as one thread can send them, while 20 new
// clients connect: each gets in, and the flood leaves no session behind. The bound per client is
// generous for a loaded machine; the hardening benchmark measures the speed.
TEST(ServerHardeningTest, TwentyNewClientsGetInDuringAFullRateHandshakeFlood) {
    LogCapture log;
    std::atomic<bool> stop{false};
    std::atomic<int> connected{0};
    std::atomic<std::uint16_t> port{0};
    Server::Statistics statistics;
    std::size_t connections = 0;
    std::thread serverThread([&] {
        std::unique_ptr<Server> server;
        server = std::make_unique<Server>(
            Setting(), [&](std::int32_t) { ++connected; }, [](std::int32_t, DisconnectReason) {},
            [&server](std::int32_t id, ByteSegment message, Channel channel) { server->Send(id, message, channel); });
        server->Connect("127.0.0.1", 0);
        port = server->GetPort();
        while (!stop) {
            const std::uint64_t before = server->GetStatistics().datagramsReceived;
            server->EarlyUpdate();
            server->AfterUpdate();
            if (server->GetStatistics().datagramsReceived == before)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        statistics = server->GetStatistics();
        connections = server->ConnectionCount();
    });
    while (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const EndPoint target = EndPoint::Loopback4(port);
    std::atomic<std::uint64_t> flooded{0};
    std::thread flooder([&] {
        const auto handshake = ClientHandshake();
        int raws[8];
        for (int& raw : raws) raw = ::socket(AF_INET, SOCK_DGRAM, 0);
        for (std::uint64_t i = 0; !stop; ++i) {
            if (::sendto(raws[i % 8], handshake.data(), handshake.size(), 0, target.Data(), target.Length()) > 0) {
                flooded.fetch_add(1, std::memory_order_relaxed);
            }
        }
        for (int raw : raws) ::close(raw);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    constexpr int count = 20;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<double> took(count, -1);
    std::vector<Clock::time_point> started(count);
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<Client>(
            SmallBuffers(),
            [&took, &started, i] { took[i] = std::chrono::duration<double>(Clock::now() - started[i]).count(); },
            [](DisconnectReason) {}, Client::ReceiveCallback()));
        started[i] = Clock::now();
        clients.back()->Connect("127.0.0.1", port);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Until every client took its answer and the server took every proof.
    while (Clock::now() < deadline && (std::count(took.begin(), took.end(), -1.0) > 0 || connected < count)) {
        for (auto& client : clients) client->EarlyUpdate();
        for (auto& client : clients) client->AfterUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::uint64_t floodCount = flooded.load();
    stop = true;
    flooder.join();
    serverThread.join();
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(took[i], 0) << "client " << i << " never got in";
        EXPECT_LT(took[i], 10.0) << "client " << i;
    }
    EXPECT_EQ(connected.load(), count);
    EXPECT_EQ(connections, static_cast<std::size_t>(count));
    EXPECT_GT(floodCount, 1000u);
    EXPECT_GT(statistics.handshakesAnswered, 1000u);
    std::printf("flood: %llu handshakes sent, %llu answered, slowest client %.3f s\n",
                static_cast<unsigned long long>(floodCount),
                static_cast<unsigned long long>(statistics.handshakesAnswered),
                *std::max_element(took.begin(), took.end()));
}

}  // namespace
}  // namespace Corvane::Udp
