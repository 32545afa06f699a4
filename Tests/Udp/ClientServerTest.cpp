/*
 * Runs the real server and clients against each other over loopback sockets, in one thread, and
 * checks what they report through callbacks, log lines and statistics. One recorder struct per end
 * owns its endpoint and stores what its callbacks deliver, and a frame loop steps the server and
 * its clients until a condition over those records holds. The tests then compare the records with
 * the bytes, disconnect reasons and log lines they expect. Waits are bounded by real time, even
 * where an endpoint runs on a clock the test moves by hand. The last part feeds the log lines
 * written by a real session back through the parser that reads session ends.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Server.h>
#include "WireSegment.h"

namespace Corvane::Udp {
namespace {

using Testing::LogCapture;

// Small socket buffers keep many test sockets cheap.
Setting TestSetting() {
    Setting setting;
    setting.sendBufferSize = 256 * 1024;
    setting.receiveBufferSize = 256 * 1024;
    return setting;
}

// Owns a server and records its callbacks. The callbacks capture this, so an instance has to stay
// where it was built: after a move they would still write into the old object.
struct ServerSide {
    std::vector<std::int32_t> connected;
    std::vector<std::int32_t> disconnected;
    // Filled together with disconnected, so reasons[i] tells why disconnected[i] ended.
    std::vector<DisconnectReason> reasons;
    // Messages by connection id, in order of delivery. An id gets its entry with its first
    // message, so an empty map means that nothing was delivered at all.
    std::map<std::int32_t, std::vector<std::vector<std::uint8_t>>> received;
    // Declared after the records, hence destroyed before them: a callback that ran during the
    // server's destruction would still find them alive.
    std::unique_ptr<Server> server;
    // Looked up when a message arrives, so a test can switch the echo off after construction.
    bool echo = true;

    explicit ServerSide(const Setting& setting = TestSetting(), Server::Clock clock = {}) {
        server = std::make_unique<Server>(
            setting, [this](std::int32_t id) { connected.push_back(id); },
            [this](std::int32_t id, DisconnectReason reason) {
                disconnected.push_back(id);
                reasons.push_back(reason);
            },
            [this](std::int32_t id, ByteSegment message, Channel channel) {
                // Copies the bytes out, so the record does not depend on the segment once the
                // callback has returned.
                received[id].emplace_back(message.begin(), message.end());
                // Replies from inside the receive callback, on the channel the message came in on.
                // EchoOnce relies on that channel to tell its two replies apart.
                if (echo) server->Send(id, message, channel);
            },
            std::move(clock));
    }
};

// Client counterpart of ServerSide, with the same rule that it must stay at its address. Connects
// and disconnects are counted instead of flagged, so a doubled callback shows up and a reconnect
// can be awaited as connected == 2.
struct ClientSide {
    int connected = 0;
    std::uint64_t connectedAt = 0;  // the client's clock when it connected (with a given clock)
    int disconnected = 0;
    std::vector<DisconnectReason> reasons;
    // The channel is kept beside the bytes because the tests do not assume an order between
    // messages of different channels.
    std::vector<std::pair<std::vector<std::uint8_t>, Channel>> received;
    std::unique_ptr<Client> client;

    explicit ClientSide(const Setting& setting = TestSetting(), const Client::Clock& clock = {}) {
        client = std::make_unique<Client>(
            setting,
            [this, clock] {
                ++connected;
                // Without a given clock there is nothing to call, and connectedAt stays 0.
                if (clock) connectedAt = clock();
            },
            [this](DisconnectReason reason) {
                ++disconnected;
                reasons.push_back(reason);
            },
            [this](ByteSegment message, Channel channel) {
                received.emplace_back(std::vector<std::uint8_t>(message.begin(), message.end()), channel);
            },
            clock);
    }
};

// Runs frames (server and clients) until `done` holds or two seconds have passed.
bool RunUntil(ServerSide& server, std::vector<ClientSide*> clients, const std::function<bool()>& done) {
    // Real time, whatever clocks the endpoints use, so a condition that does not come true ends
    // the wait even if an injected clock stands still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // Both ends take in what has arrived before either flushes. What a client sends in its
        // AfterUpdate can reach the server in the next pass at the earliest, so a handshake takes
        // several passes.
        server.server->EarlyUpdate();
        for (ClientSide* c : clients) c->client->EarlyUpdate();
        server.server->AfterUpdate();
        for (ClientSide* c : clients) c->client->AfterUpdate();
        // Called once per pass, after the updates. Tests with an injected clock advance it inside
        // this call, so time moves by a fixed amount per pass. One pass runs even if the condition
        // already holds.
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Builds a payload that counts up from seed and wraps at 256: Bytes(300, 7) starts 7, 8, 9 and
// reaches 0 at index 249. Misplaced or missing pieces therefore show up in a comparison.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

// Connects through `address`, echoes a reliable and an unreliable message, disconnects.
void EchoOnce(ServerSide& server, const std::string& address, const Setting& clientSetting = TestSetting()) {
    // Adds the address to failure messages, since one test may run this helper for several
    // addresses.
    SCOPED_TRACE(address);
    ClientSide client(clientSetting);
    client.client->Connect(address, server.server->GetPort());
    // Counted relative to what the server has seen so far, which lets the helper run repeatedly
    // against one server: in the second run announced is 1 and the wait is for 2.
    const std::size_t announced = server.connected.size();
    // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
    ASSERT_TRUE(
        RunUntil(server, {&client}, [&] { return client.connected == 1 && server.connected.size() == announced + 1; }));
    EXPECT_EQ(client.client->GetState(), State::Connected);
    // AllocationTest hands datagrams over in 1200-byte buffers; at that size 10000 bytes need at
    // least nine datagrams, so this message exercises splitting and reassembly.
    const auto reliable = Bytes(10000, 1);
    const auto unreliable = Bytes(1195, 2);
    client.client->Send(reliable, Channel::Reliable);
    client.client->Send(unreliable, Channel::Unreliable);
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.received.size() == 2; }));
    // The replies may arrive in either order, so each is matched by its channel and not by its
    // position.
    for (const auto& [bytes, channel] : client.received) {
        EXPECT_EQ(bytes, channel == Channel::Reliable ? reliable : unreliable);
    }
    client.client->Disconnect();
    // Disconnect has run on the client, but the server has not been stepped since, so this count
    // still excludes the session that is ending.
    const std::size_t before = server.disconnected.size();
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return server.disconnected.size() == before + 1; }));
    EXPECT_EQ(client.disconnected, 1);
    // The end that calls Disconnect sees Local; the other end sees Goodbye, which the callers
    // check on the server's record.
    EXPECT_EQ(client.reasons, std::vector<DisconnectReason>{DisconnectReason::Local});
    EXPECT_EQ(client.client->GetState(), State::Disconnected);
}

TEST(ClientServerTest, EchoOverIpv4AndIpv6) {
    LogCapture log;
    ServerSide server;
    // Port 0 lets the system pick a free port, so tests do not collide over a fixed one. Clients
    // get the real number from GetPort.
    server.server->Connect(0);
    const std::uint16_t port = server.server->GetPort();
    ASSERT_NE(port, 0);
    EchoOnce(server, "127.0.0.1");
    // Reaches the same server socket as the IPv4 run before it, so that one socket has to serve
    // both address families.
    EchoOnce(server, "::1");
    EXPECT_EQ(server.connected.size(), 2u);
    EXPECT_EQ(server.server->ConnectionCount(), 0u);
    EXPECT_EQ(server.reasons, std::vector<DisconnectReason>(2, DisconnectReason::Goodbye));
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(log.error.empty()) << log.error.front();
    EXPECT_EQ(LogCapture::Count(log.info, "客户端连接成功。"), 2);
    EXPECT_EQ(LogCapture::Count(log.info, "客户端断开连接。"), 2);
    EXPECT_EQ(LogCapture::CountPrefix(log.info, "客户端连接到："), 2);
    EXPECT_EQ(LogCapture::Count(log.info, "客户端连接到：::1 端口：" + std::to_string(port) + "。"), 1);
    EXPECT_EQ(LogCapture::Count(log.info, "客户端 " + std::to_string(server.connected[0]) + " 连接到服务器。"), 1);
    // Every end of a session names its reason at warning level.
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端断开连接，原因：Local"), 2);
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端 " + std::to_string(server.connected[0]) + " 断开连接，原因：Goodbye"),
              1);
}

// The client's session counts silence on the clock it was given: ten seconds of it pass in a
// few calls, and the time-out falls on the exact millisecond.
TEST(ClientServerTest, InjectedClockDrivesTheClientsTimeout) {
    LogCapture log;
    // The server's clock stands still, so it never pings: after the handshake the client hears
    // nothing more. It keeps its socket open, so the client's pings are not refused either.
    ServerSide server(TestSetting(), [] { return std::uint64_t{0}; });
    server.server->Connect(0);
    std::uint64_t now = 5000;  // any start: silence counts from the session's own events
    ClientSide client(TestSetting(), [&now] { return now; });
    client.client->Connect("127.0.0.1", server.server->GetPort());
    // The wait includes the server's side: the client can be connected some passes before the
    // server has accepted its proof.
    ASSERT_TRUE(RunUntil(server, {&client}, [&] {
        now += 10;  // the client flushes (and so proves its address) only as its clock moves
        return client.connected == 1 && server.connected.size() == 1;
    }));
    const std::uint64_t heard = client.connectedAt;  // the server's handshake was the last delivery

    // Moves the clock and steps the client alone. The server is not updated from here on, so
    // nothing can arrive to end the silence.
    const auto step = [&](std::uint64_t to) {
        now = to;
        client.client->EarlyUpdate();
        client.client->AfterUpdate();
    };
    // Steps from heard and not from now, which may already have moved on while the server's side
    // was awaited. The loop visits heard + 1000 to heard + 9000, nine steps.
    for (std::uint64_t at = heard + 1000; at < heard + 10000; at += 1000) step(at);
    // One millisecond short of the limit the session must still stand; the next step lands on
    // 10000 itself, which must already end it.
    step(heard + 9999);
    EXPECT_EQ(client.disconnected, 0);
    EXPECT_EQ(client.client->GetState(), State::Connected);
    step(heard + 10000);
    EXPECT_EQ(client.disconnected, 1);
    EXPECT_EQ(client.reasons, std::vector<DisconnectReason>{DisconnectReason::Timeout});
    EXPECT_EQ(LogCapture::Count(log.error, "在 10000ms 内没有收到任何消息后的连接超时！"), 1);
}

// A tick's datagrams to many clients leave in one system call (or one each with batching off),
// and every client gets all of its messages either way.
TEST(ClientServerTest, ServerSendsOneTicksDatagramsTogether) {
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batched" : "one call each");
        LogCapture log;
        Setting setting = TestSetting();
        setting.sendBatch = batch;
        std::uint64_t now = 1000;
        // The lambda refers to now, which is declared before the server and so outlives it.
        ServerSide server(setting, [&now] { return now; });
        server.echo = false;
        server.server->Connect(0);
        std::vector<std::unique_ptr<ClientSide>> clients;
        std::vector<ClientSide*> all;
        for (int i = 0; i < 6; ++i) {
            // Held by pointer because the callbacks capture the object's address; storing the
            // objects in the vector directly would move them when it grows.
            clients.push_back(std::make_unique<ClientSide>());
            all.push_back(clients.back().get());
            clients.back()->client->Connect("127.0.0.1", server.server->GetPort());
        }
        ASSERT_TRUE(RunUntil(server, all, [&] {
            now += 1;
            return server.server->ConnectionCount() == 6 &&
                   std::all_of(all.begin(), all.end(), [](ClientSide* c) { return c->connected == 1; });
        }));

        // A copy, not a reference, so these values stay put while the server goes on counting.
        const Server::Statistics before = server.server->GetStatistics();
        const auto reliable = Bytes(300, 7);
        const auto unreliable = Bytes(100, 9);
        for (const std::int32_t id : server.server->ConnectionIds()) {
            server.server->Send(id, reliable, Channel::Reliable);
            server.server->Send(id, unreliable, Channel::Unreliable);
        }
        now += 20;  // every session's flush is due
        // A single AfterUpdate and nothing else between the two readings, so their difference is
        // the cost of exactly one flush.
        server.server->AfterUpdate();
        const Server::Statistics& after = server.server->GetStatistics();
        const std::uint64_t datagrams = after.datagramsSent - before.datagramsSent;
        // Six clients with two datagrams each make 12. It is a lower bound, as a flush may carry
        // other traffic too.
        EXPECT_GE(datagrams, 12u);  // per client one unreliable, one with the reliable message
        // With exactly 12 datagrams the call counter must grow by 1 when batching and by 12 when
        // not.
        EXPECT_EQ(after.sendCalls - before.sendCalls, batch ? 1u : datagrams);

        ASSERT_TRUE(RunUntil(server, all, [&] {
            now += 1;
            return std::all_of(all.begin(), all.end(), [](ClientSide* c) { return c->received.size() == 2; });
        }));
        for (ClientSide* c : all) {
            for (const auto& [bytes, channel] : c->received) {
                EXPECT_EQ(bytes, channel == Channel::Reliable ? reliable : unreliable);
            }
        }
        EXPECT_TRUE(log.error.empty()) << log.error.front();
    }
}

// Where the system refuses sendmmsg as unknown, the server sends the same datagrams with one
// sendto each. A child process forbids itself the call (a seccomp filter answering ENOSYS) and
// runs the exchange against the real kernel.
TEST(ClientServerTest, BatchedSendsFallBackToOneCallEachWithoutSendmmsg) {
    // A seccomp filter cannot be taken off again, so it goes into a child process and leaves the
    // other tests untouched.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Loads the system call number. If it is sendmmsg, the jump goes 0 instructions ahead, to
        // the return with ENOSYS; otherwise it skips 1 and lands on the allow.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendmmsg, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
        // An unprivileged process may install a filter only after setting no_new_privs, so the
        // order of the two calls matters.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            // Status 2 means the filter could not be installed, which the parent turns into a
            // skip. _exit leaves without running exit handlers or flushing output buffers copied
            // from the parent.
            _exit(2);
        }
        // No LogCapture lives in the child, so the ordinary lines are switched off here; the error
        // handler is left as it is.
        Log::Info = nullptr;
        Log::Warn = nullptr;
        ServerSide server;
        server.server->Connect(0);
        ClientSide a, b;
        a.client->Connect("127.0.0.1", server.server->GetPort());
        b.client->Connect("127.0.0.1", server.server->GetPort());
        // Results are collected in booleans because a failed gtest check in the child would not
        // count in the parent. Only the exit status crosses over.
        const bool connected = RunUntil(server, {&a, &b}, [&] {
            return server.server->ConnectionCount() == 2 && a.connected == 1 && b.connected == 1;
        });
        a.client->Send(Bytes(50, 1), Channel::Reliable);
        b.client->Send(Bytes(60, 2), Channel::Unreliable);
        // The server echoes from its receive callback; both echoes come back.
        const bool echoed = RunUntil(server, {&a, &b}, [&] { return a.received.size() == 1 && b.received.size() == 1; });
        const Server::Statistics& statistics = server.server->GetStatistics();
        // The first half keeps 0 == 0 from passing as success when nothing was sent.
        const bool oneEach = statistics.datagramsSent > 0 && statistics.sendCalls == statistics.datagramsSent;
        _exit(connected && echoed && oneEach ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this system offers no seccomp filter";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The redundancy setting need not match on both ends: the loop turns it on for one side at a time
// and runs the full echo exchange.
TEST(ClientServerTest, RedundantEndAgainstDefaultEndBothWays) {
    Setting redundant = TestSetting();
    redundant.redundant = true;
    for (const bool serverRedundant : {false, true}) {
        SCOPED_TRACE(serverRedundant ? "redundant server, default client" : "default server, redundant client");
        LogCapture log;
        ServerSide server(serverRedundant ? redundant : TestSetting());
        server.server->Connect(0);
        EchoOnce(server, "127.0.0.1", serverRedundant ? TestSetting() : redundant);
        EXPECT_TRUE(log.error.empty());
    }
}

TEST(ClientServerTest, EchoOverLocalhost) {
    // A minimal image without /etc/hosts cannot resolve the name: that says nothing about us.
    addrinfo hints{};
    // Limits the lookup to datagram addresses; otherwise the list would repeat each address per
    // socket type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // On failure there is no list to free, so freeaddrinfo is reached only after a successful
    // lookup.
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) GTEST_SKIP() << "\"localhost\" does not resolve here";
    freeaddrinfo(found);
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    EchoOnce(server, "localhost");
    EXPECT_TRUE(log.error.empty());
}

// StopServer ends the sending and receiving but not the bookkeeping: the connection entry stays,
// no disconnect is reported, and later sends vanish without a warning.
TEST(ClientServerTest, StopServerKeepsItsClientsAndDropsTheirSendsQuietly) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    ClientSide client;
    client.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.connected == 1 && server.connected.size() == 1; }));
    const std::int32_t id = server.connected.at(0);
    server.server->StopServer();
    EXPECT_FALSE(server.server->IsActive());
    server.server->Send(id, Bytes(8, 1), Channel::Reliable);
    server.server->Send(id, Bytes(8, 2), Channel::Unreliable);
    // A few full frames, so that a send that was queued instead of dropped would get its chance to
    // log something.
    for (int i = 0; i < 5; ++i) {
        server.server->EarlyUpdate();
        server.server->AfterUpdate();
    }
    EXPECT_NE(server.server->GetConnection(id), nullptr);
    EXPECT_TRUE(server.disconnected.empty());
    EXPECT_TRUE(log.error.empty());
    EXPECT_TRUE(log.warn.empty());
}

TEST(ClientServerTest, ManyClientsAtOnceGetDistinctIds) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    const std::uint16_t port = server.server->GetPort();
    std::vector<std::unique_ptr<ClientSide>> clients;
    std::vector<ClientSide*> pointers;
    for (int i = 0; i < 24; ++i) {
        clients.push_back(std::make_unique<ClientSide>());
        pointers.push_back(clients.back().get());
        // Two families on one loopback: both arrive at the dual-stack socket.
        clients.back()->client->Connect(i % 2 == 0 ? "127.0.0.1" : "::1", port);
    }
    ASSERT_TRUE(RunUntil(server, pointers, [&] {
        for (auto& c : clients) {
            if (c->connected != 1) return false;
        }
        return server.connected.size() == clients.size();
    }));
    EXPECT_EQ(server.server->ConnectionCount(), clients.size());
    // The set drops duplicates, so equal sizes prove that no id was given out twice.
    EXPECT_EQ(std::set<std::int32_t>(server.connected.begin(), server.connected.end()).size(), clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // Length and content both depend on i, so an echo delivered to the wrong client is
        // noticed: client 3 expects 103 bytes starting at 3.
        clients[i]->client->Send(Bytes(100 + i, static_cast<std::uint8_t>(i)), Channel::Reliable);
    }
    ASSERT_TRUE(RunUntil(server, pointers, [&] {
        for (auto& c : clients) {
            if (c->received.empty()) return false;
        }
        return true;
    }));
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // An ASSERT, because the next line indexes the first element.
        ASSERT_EQ(clients[i]->received.size(), 1u);
        EXPECT_EQ(clients[i]->received[0].first, Bytes(100 + i, static_cast<std::uint8_t>(i)));
    }
}

TEST(ClientServerTest, JunkFromUnknownSendersCreatesNothing) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    const EndPoint target = EndPoint::Loopback4(server.server->GetPort());
    // A plain socket instead of a Client, since a Client would open with a proper handshake.
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    std::vector<std::vector<std::uint8_t>> junk = {
        {}, {1}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 9}, Bytes(1200, 5), Bytes(40, 1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 81}};
    // Valid reliable messages that are not a handshake: Ping, Message, Disconnect.
    for (std::uint8_t header : {2, 3, 4}) {
        std::vector<std::uint8_t> datagram = {1, 0, 0, 0, 0};
        Testing::Push(0, {header, 9}).AppendTo(datagram);
        junk.push_back(datagram);
    }
    // Ten different datagrams, seven from the list and three built above, sent 20 times: 200 in
    // all.
    for (int round = 0; round < 20; ++round) {
        for (const auto& datagram : junk) {
            ::sendto(raw, datagram.data(), datagram.size(), 0, target.Data(), target.Length());
        }
    }
    // There is no event to wait for when nothing should happen, so the server simply runs for a
    // fixed 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < deadline) {
        server.server->EarlyUpdate();
        server.server->AfterUpdate();
    }
    ::close(raw);
    EXPECT_EQ(server.server->ConnectionCount(), 0u);
    EXPECT_TRUE(server.connected.empty());
    EXPECT_TRUE(server.disconnected.empty());
    EXPECT_TRUE(server.received.empty());
}

TEST(ClientServerTest, ServerStaysCheapPerConnection) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    ClientSide client;
    client.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.connected == 1 && server.connected.size() == 1; }));
    const Peer& peer = *server.server->GetConnection(server.connected.at(0))->peer;
    // Measured right after the handshake, before any message is sent: the 16384 bytes bound what a
    // fresh connection holds, not what it may grow to under traffic.
    EXPECT_LT(peer.BufferBytes(), 16u * 1024);
}

TEST(ClientServerTest, UnresolvableNameReportsDisconnectOnce) {
    LogCapture log;
    ClientSide client;
    client.client->Connect("", 20974);
    // No update has run yet, so the disconnect must be reported from inside Connect.
    EXPECT_EQ(client.disconnected, 1);
    EXPECT_EQ(client.connected, 0);
    EXPECT_EQ(LogCapture::CountPrefix(log.error, "无法解析主机地址：\n"), 1);
}

TEST(ClientServerTest, PendingHandshakeRefusesSendsAndIgnoresDisconnect) {
    LogCapture log;
    // Nobody listens on this port: the handshake stays pending.
    ClientSide client;
    ServerSide idle;
    // Borrows a free port number: the server binds one, the number is read, and stopping the
    // server leaves nobody listening there.
    idle.server->Connect(0);
    const std::uint16_t port = idle.server->GetPort();
    idle.server->StopServer();
    client.client->Connect("127.0.0.1", port);
    client.client->Send(Bytes(3, 1), Channel::Reliable);
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端没有连接，发送消息失败！"), 1);
    client.client->Disconnect();
    // Disconnect during a pending handshake neither fires the callback nor drops the peer, so the
    // attempt remains in place.
    EXPECT_EQ(client.disconnected, 0);
    EXPECT_NE(client.client->GetPeer(), nullptr);
}

TEST(ClientServerTest, ServerConnectTwiceKeepsTheFirstSocket) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    const std::uint16_t port = server.server->GetPort();
    server.server->Connect(0);
    EXPECT_EQ(LogCapture::Count(log.warn, "服务器已经连接！"), 1);
    // A second bind with port 0 would normally yield another number, so the same port shows that
    // the first socket is still in use.
    EXPECT_EQ(server.server->GetPort(), port);
    server.server->StopServer();
    EXPECT_FALSE(server.server->IsActive());
}

TEST(ClientServerTest, ClientConnectWhileConnectedWarns) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    ClientSide client;
    client.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.connected == 1 && server.connected.size() == 1; }));
    client.client->Connect("127.0.0.1", server.server->GetPort());
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端已经连接！"), 1);
    EXPECT_EQ(client.client->GetState(), State::Connected);
}

TEST(ClientServerTest, ServerSideDisconnectAndUnknownIds) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    ClientSide client;
    client.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.connected == 1 && server.connected.size() == 1; }));
    const std::int32_t id = server.connected.at(0);
    server.server->Send(id + 1, Bytes(3, 1), Channel::Reliable);  // unknown: nothing
    server.server->Disconnect(id + 1);
    server.server->Disconnect(id);
    // Checked before any further update: Disconnect reports to the server's own callback at once.
    // The single entry also shows that the call with the unknown id reported nothing.
    EXPECT_EQ(server.disconnected, (std::vector<std::int32_t>{id}));
    EXPECT_EQ(server.reasons, (std::vector<DisconnectReason>{DisconnectReason::Local}));
    // The client learns of the end only through the network, so frames must run until the goodbye
    // arrives.
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.disconnected == 1; }));
    EXPECT_EQ(client.reasons, (std::vector<DisconnectReason>{DisconnectReason::Goodbye}));
    EXPECT_EQ(server.server->ConnectionCount(), 0u);
    EXPECT_EQ(LogCapture::Count(log.info, "客户端 " + std::to_string(id) + " 从服务器断开。"), 1);
    // The client can connect again afterwards.
    client.client->Connect("127.0.0.1", server.server->GetPort());
    // The counter is not reset by a disconnect, so the second session shows as 2.
    ASSERT_TRUE(RunUntil(server, {&client}, [&] { return client.connected == 2; }));
}

// A client beyond the connection limit is told so at once and ends with ServerFull, instead of
// waiting out its 10 s time-out; the clients inside the limit go on as before.
TEST(ClientServerTest, ClientBeyondTheLimitIsRefusedAtOnce) {
    LogCapture log;
    Setting setting = TestSetting();
    setting.maxConnections = 2;
    ServerSide server(setting);
    server.server->Connect("127.0.0.1", 0);
    ClientSide first, second, third;
    first.client->Connect("127.0.0.1", server.server->GetPort());
    second.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&first, &second}, [&] { return server.connected.size() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    third.client->Connect("127.0.0.1", server.server->GetPort());
    // This wait gives up after two seconds, so a client that ended only by its 10 s time-out would
    // fail here.
    ASSERT_TRUE(RunUntil(server, {&first, &second, &third}, [&] { return third.disconnected == 1; }));
    // Promptly: a round trip on loopback, far below the session time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(setting.timeout / 2));
    EXPECT_EQ(third.reasons, std::vector<DisconnectReason>{DisconnectReason::ServerFull});
    EXPECT_EQ(third.connected, 0);
    EXPECT_EQ(LogCapture::Count(log.warn, "客户端断开连接，原因：ServerFull"), 1);
    EXPECT_EQ(server.connected.size(), 2u);
    EXPECT_TRUE(server.disconnected.empty());
    // At least one, because the refused client may have sent its handshake more than once.
    EXPECT_GE(server.server->GetStatistics().refusedConnectionsFull, 1u);
    // The two inside the limit still talk.
    first.client->Send(Bytes(5, 1), Channel::Reliable);
    second.client->Send(Bytes(5, 2), Channel::Reliable);
    ASSERT_TRUE(RunUntil(server, {&first, &second, &third},
                         [&] { return first.received.size() == 1 && second.received.size() == 1; }));
    EXPECT_EQ(first.disconnected + second.disconnected, 0);
    // Once a place is free, the refused client gets in.
    first.client->Disconnect();
    // The place is freed when the server processes the goodbye. Connecting the third client before
    // that could get it refused again.
    ASSERT_TRUE(RunUntil(server, {&first, &second, &third}, [&] { return server.disconnected.size() == 1; }));
    third.client->Connect("127.0.0.1", server.server->GetPort());
    ASSERT_TRUE(RunUntil(server, {&second, &third}, [&] { return third.connected == 1; }));
}

// Two handshakes answered while one place was left: the proof that comes second finds the server
// full. That client already holds the server's handshake, and gets the goodbye right after it.
TEST(ClientServerTest, LimitReachedDuringTheHandshakeStillRefusesAtOnce) {
    LogCapture log;
    Setting setting = TestSetting();
    setting.maxConnections = 1;
    ServerSide server(setting);
    server.server->Connect("127.0.0.1", 0);
    ClientSide a, b;
    a.client->Connect("127.0.0.1", server.server->GetPort());
    b.client->Connect("127.0.0.1", server.server->GetPort());
    // Both handshakes reach the server before either client proves its address.
    a.client->AfterUpdate();
    b.client->AfterUpdate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Steps the server alone. The clients stay silent, so neither can prove its address before
    // both handshakes have been answered.
    while (server.server->GetStatistics().handshakesAnswered < 2 && std::chrono::steady_clock::now() < deadline) {
        server.server->EarlyUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.server->GetStatistics().handshakesAnswered, 2u);
    // Which proof arrives first is not fixed, so the test waits for one disconnect in total and
    // then works out which client was turned away.
    ASSERT_TRUE(RunUntil(server, {&a, &b}, [&] { return a.disconnected + b.disconnected == 1; }));
    ClientSide& refused = a.disconnected == 1 ? a : b;
    ClientSide& admitted = a.disconnected == 1 ? b : a;
    EXPECT_EQ(refused.reasons, std::vector<DisconnectReason>{DisconnectReason::ServerFull});
    EXPECT_EQ(server.connected.size(), 1u);
    EXPECT_EQ(admitted.connected, 1);
    admitted.client->Send(Bytes(5, 1), Channel::Reliable);
    ASSERT_TRUE(RunUntil(server, {&a, &b}, [&] { return admitted.received.size() == 1; }));
    EXPECT_EQ(admitted.disconnected, 0);
}

TEST(ClientServerTest, ServerInputWithoutSocketAnswersAHandshakeAndKeepsNothing) {
    LogCapture log;
    ServerSide server;
    // The client's first datagram, as a client peer produces it.
    std::vector<std::vector<std::uint8_t>> sent;
    // A bare Peer whose send callback collects datagrams stands in for a client, giving the test
    // genuine handshake bytes without a socket.
    Peer clientPeer(
        TestSetting(), 0, [] {}, [] {}, [&](ByteSegment d) { sent.emplace_back(d.begin(), d.end()); }, {});
    clientPeer.Handshake();
    clientPeer.AfterUpdate();
    ASSERT_EQ(sent.size(), 1u);
    const EndPoint sender = EndPoint::Loopback6(5555);
    EXPECT_TRUE(Server::IsHandshakeDatagram(sent[0]));
    server.server->Input(sender, sent[0]);
    // Not a connection before the sender proved it receives at its address, and nothing kept.
    EXPECT_TRUE(server.connected.empty());
    EXPECT_EQ(server.server->ConnectionCount(), 0u);
    // Compared with a fresh server of the same settings, so any state kept for the unproven sender
    // would show as extra bytes.
    EXPECT_EQ(server.server->MemoryBytes(), Server(TestSetting(), {}, {}, {}).MemoryBytes());
    // No socket: the answer is dropped quietly.
    EXPECT_EQ(server.server->GetStatistics().handshakesAnswered, 1u);
    // Gives an answer that had been queued a chance to be flushed without a socket, which must not
    // log an error.
    server.server->AfterUpdate();
    EXPECT_TRUE(log.error.empty());
}

}  // namespace
}  // namespace Corvane::Udp

namespace Corvane::Udp::Testing {
namespace {

// The programs count session ends from the very lines the client and the server write: each
// real disconnect line must parse to its reason and side, and nothing else may.
TEST(SessionEndLineTest, TheWrittenLinesParseToTheirReasonAndSide) {
    LogCapture log;
    ServerSide server;
    server.server->Connect(0);
    ASSERT_NE(server.server->GetPort(), 0);
    EchoOnce(server, "127.0.0.1");
    std::vector<std::pair<DisconnectReason, bool>> parsed;
    for (const auto& line : log.warn)
        if (const auto end = ParseSessionEnd(line)) parsed.emplace_back(end->reason, end->server);
    // The flag is true for a line written by the server. The client's line comes first: it is
    // written when Disconnect is called, before the server has received the goodbye.
    const std::vector<std::pair<DisconnectReason, bool>> expected{{DisconnectReason::Local, false},
                                                                  {DisconnectReason::Goodbye, true}};
    EXPECT_EQ(parsed, expected);

    struct Case {
        const char* line;
        bool ends;
        // Checked only for lines that parse; where ends is false the value plays no part.
        bool ordinary;
    };
    // The same reason can count differently per side: Refused is ordinary in the client's line but
    // not in the server's. Ids may be negative, and a reason name the parser does not know makes
    // the line no session end.
    const Case cases[] = {
        {"客户端断开连接，原因：Refused", true, true},                // a client whose server is not up
        {"客户端 -1489810815 断开连接，原因：Refused", true, false},  // the server refused a session
        {"客户端 7 断开连接，原因：Timeout", true, false},
        {"客户端断开连接，原因：DeadLink", true, false},
        {"客户端断开连接，原因：ServerFull", true, false},  // turned away at the server's limit
        {"客户端断开连接，原因：Unknown", false, false},
        {"客户端断开连接。", false, false},
        {"服务器启动失败！", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto end = ParseSessionEnd(c.line);
        EXPECT_EQ(end.has_value(), c.ends);
        if (end) {
            EXPECT_EQ(end->IsOrdinary(), c.ordinary);
        }
    }
}

}  // namespace
}  // namespace Corvane::Udp::Testing
