// LAN discovery over real sockets on this machine's loopback network only: the searching side
// broadcasts to the loopback broadcast address 127.255.255.255, which reaches local programs
// and nothing beyond the machine. Every test uses its own free port, so parallel runs do not
// answer each other.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <corvane/net/managers/DiscoveryDatagram.h>
#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include "Tests/Net/Support/TestSupport.h"
#include "Tests/Platform/PlatformFixture.h"

namespace {

using Corvane::Net::DiscoveryDatagram;
using Corvane::Net::DiscoveryEndPoint;
using Corvane::Net::DiscoverySocket;
using Corvane::Net::NetworkDiscovery;
using Corvane::Net::Uri;

// Exercises discovery end to end: the fixture puts searching and answering components on one port,
// and stepping frames lets them send and receive. Answers reach the tests through the found list,
// and the components' counters tell how many datagrams were sent, answered or dropped. Where exact
// bytes or bad input matter, a bare DiscoverySocket takes the place of one side. The last two
// tests check the datagram format alone, without sockets or frames. Addresses are numbers with the
// first octet on top, so 0x7F000001 is 127.0.0.1.
constexpr std::uint32_t Loopback = 0x7F000001;

// The port is chosen in SetUp, so both makers must run after it; a server and a client made in the
// same test then meet on that port.
class DiscoveryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        port = NetTest::FreeLoopbackPort();
    }

    // Returns a component that is already answering. The address is captured by value because the
    // callback outlives this call, and the port is set first because ServerBroadcast opens it.
    NetworkDiscovery* MakeServer(std::string uri = "udp://game.example:20974") {
        auto* discovery = Engine::SceneObject::Create("Server")->AddComponent<NetworkDiscovery>();
        discovery->broadcastPort = port;
        discovery->serverUri = [uri] { return std::optional<Uri>(Uri(uri)); };
        discovery->ServerBroadcast();
        return discovery;
    }
    // Returns a component that is not searching yet. StartDiscovery sends the first request at
    // once, so a test must change the handshake, address or rate before calling it.
    NetworkDiscovery* MakeClient() {
        auto* discovery = Engine::SceneObject::Create("Client")->AddComponent<NetworkDiscovery>();
        discovery->broadcastAddress = NetworkDiscovery::LOOPBACK_BROADCAST;
        discovery->broadcastPort = port;
        discovery->OnServerFound.Add([this](const NetworkDiscovery::ServerResponse& r) { found.push_back(r); });
        return discovery;
    }

    /// Runs frames (manual clock) until `done` holds or about five seconds of real time passed.
    bool PumpUntil(const std::function<bool()>& done, double frameSeconds = 0.02) {
        // Two clocks run here: 2500 sleeps of 2 ms make the five real seconds, while the default
        // 0.02 s frames advance the manual clock by up to 50 s, enough for scheduled requests to
        // repeat.
        for (int i = 0; i < 2500; ++i) {
            Engine::FrameLoop::Step(frameSeconds);
            // The condition is checked after the step, so at least one frame runs. It may have
            // side effects, such as receiving a datagram, because it is not called again once it
            // holds.
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Some callers ignore this result and check the same value again afterwards, so that a
        // failure prints the actual count.
        return false;
    }
    /// Frames for a while, for checks that something does not happen.
    void PumpFor(int frames) {
        for (int i = 0; i < frames; ++i) {
            Engine::FrameLoop::Step(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::uint16_t port = 0;
    // Answers in order of arrival. Requests repeat, so one server may appear more than once; tests
    // look at the first entry.
    std::vector<NetworkDiscovery::ServerResponse> found;
};

TEST_F(DiscoveryTest, ClientFindsServerAndSeesTheSenderAddress) {
    auto* server = MakeServer("udp://game.example:20974/lobby");
    auto* client = MakeClient();
    client->StartDiscovery();
    ASSERT_TRUE(PumpUntil([&] { return !found.empty(); }));

    // The host the server claims is replaced by where the answer came from.
    EXPECT_EQ(found[0].uri->ToString(), "udp://127.0.0.1:20974/lobby");
    EXPECT_EQ(found[0].serverId, server->serverId);
    // The end point carries the discovery port the answer was sent from, whereas the address above
    // keeps the game port 20974.
    EXPECT_EQ(found[0].endPoint, "127.0.0.1:" + std::to_string(port));
    EXPECT_NE(server->serverId, 0);
    EXPECT_EQ(server->counters().requestsAnswered, client->counters().requestsSent);
}

TEST_F(DiscoveryTest, RequestIsTheHandshakeAloneAndAnswersAreRewrittenToTheirSender) {
    // A hand-made server on 127.0.0.5 claiming to be somewhere else entirely.
    DiscoverySocket listener;
    listener.Open(port);
    DiscoverySocket liar;
    liar.Open(0, 0x7F000005);

    auto* client = MakeClient();
    // Eight different bytes make the byte order visible: the lowest, 8, must come first on the
    // wire. The value is set before the search starts because the first request leaves at once.
    client->handshakeRequest = 0x0102030405060708;
    client->StartDiscovery();

    std::array<std::uint8_t, 64> bytes{};
    std::optional<DiscoverySocket::Received> request;
    // The assignment inside the condition keeps the datagram that ended the wait; until one
    // arrives, Receive gives an empty optional.
    ASSERT_TRUE(PumpUntil([&] { return (request = listener.Receive(bytes)).has_value(); }));
    ASSERT_EQ(request->size, 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    // The request leaves from the port the client listens on, so a server can answer straight to
    // the sender.
    EXPECT_EQ(request->from.port, client->searchingPort());

    NetworkDiscovery::ServerResponse claim;
    claim.uri = Uri("udp://user@10.1.2.3:7777/game?x=1");
    claim.serverId = -42;
    const auto answer = DiscoveryDatagram::WriteResponse(client->handshakeRequest, claim);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(liar.Send(*answer, {Loopback, client->searchingPort()}));
    ASSERT_TRUE(PumpUntil([&] { return !found.empty(); }));
    EXPECT_EQ(found[0].uri->ToString(), "udp://user@127.0.0.5:7777/game?x=1");
    EXPECT_EQ(found[0].serverId, -42);
    // The port here is that of the answering socket, not the 7777 inside the address.
    EXPECT_EQ(found[0].endPoint, "127.0.0.5:" + std::to_string(liar.localPort()));
}

TEST_F(DiscoveryTest, ServerIgnoresJunkQuietlyAndKeepsAnswering) {
    auto* server = MakeServer();
    DiscoverySocket stranger;
    stranger.Open(0, Loopback);
    const DiscoveryEndPoint target{Loopback, port};

    auto valid = DiscoveryDatagram::WriteRequest(NetworkDiscovery::DEFAULT_HANDSHAKE);
    auto wrongHandshake = DiscoveryDatagram::WriteRequest(NetworkDiscovery::DEFAULT_HANDSHAKE + 1);
    auto longer = valid;
    longer.push_back(0);
    // Around the valid 8 bytes: none, 7, 9, and 8 with a handshake that is off by one, then two
    // far larger blocks. Length and content must both match exactly.
    const std::vector<std::vector<std::uint8_t>> junk = {
        {},
        std::vector<std::uint8_t>(valid.begin(), valid.begin() + 7),
        longer,
        wrongHandshake,
        std::vector<std::uint8_t>(4096, 0x21),
        std::vector<std::uint8_t>(60000, 0x43),
    };
    // One at a time: a burst of 60 000-byte datagrams would overflow the system's receive buffer.
    std::uint64_t sent = 0;
    // Twenty rounds of six datagrams make 120 drops, enough to show that the log does not grow
    // with them.
    for (int round = 0; round < 20; ++round)
        for (const auto& datagram : junk) {
            ASSERT_TRUE(stranger.Send(datagram, target));
            ++sent;
            // Waiting for equality pins one drop to each datagram, the empty one included; a
            // double count would overshoot and time out.
            ASSERT_TRUE(PumpUntil([&] { return server->counters().requestsDropped == sent; }));
        }
    EXPECT_EQ(server->counters().requestsAnswered, 0u);

    std::array<std::uint8_t, 256> bytes{};
    // The stranger's socket is still empty, so none of the 120 datagrams drew an answer.
    EXPECT_FALSE(stranger.Receive(bytes));
    // One line for the whole flood.
    int lines = 0;
    for (const auto& line : logs) lines += line.text.find("无效的握手请求！") != std::string::npos;
    EXPECT_EQ(lines, 1);

    // Still listening: a proper request gets its answer, no larger than a few times the request.
    ASSERT_TRUE(stranger.Send(valid, target));
    std::optional<DiscoverySocket::Received> answer;
    ASSERT_TRUE(PumpUntil([&] { return (answer = stranger.Receive(bytes)).has_value(); }));
    // Headers count on both sides because the limit concerns traffic on the network. The answer
    // itself is 42 bytes here: 8 for the handshake, 2 for the length, 24 of address and 8 for the
    // server id.
    EXPECT_LE(answer->size + DiscoveryDatagram::IP_UDP_HEADER_BYTES,
              (valid.size() + DiscoveryDatagram::IP_UDP_HEADER_BYTES) * DiscoveryDatagram::MAX_AMPLIFICATION);
    // Only the received part of the buffer is parsed. Reading leaves the claimed host as it is,
    // hence game.example below; the client component is what replaces it.
    const auto response =
        DiscoveryDatagram::ReadResponse(std::span(bytes.data(), answer->size), NetworkDiscovery::DEFAULT_HANDSHAKE);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->uri->ToString(), "udp://game.example:20974");
    EXPECT_EQ(response->serverId, server->serverId);
}

TEST_F(DiscoveryTest, ClientIgnoresJunkAndForeignAnswers) {
    auto* client = MakeClient();
    client->StartDiscovery();
    DiscoverySocket stranger;
    stranger.Open(0, Loopback);
    // The search must already be running, since its port is the target of the stranger's
    // datagrams.
    const DiscoveryEndPoint target{Loopback, client->searchingPort()};

    NetworkDiscovery::ServerResponse response;
    response.uri = Uri("udp://somewhere:1");
    response.serverId = 5;
    const auto good = *DiscoveryDatagram::WriteResponse(NetworkDiscovery::DEFAULT_HANDSHAKE, response);
    // Flipping one bit of the handshake is enough to make an otherwise good answer foreign.
    const auto foreign = *DiscoveryDatagram::WriteResponse(NetworkDiscovery::DEFAULT_HANDSHAKE ^ 1, response);
    NetworkDiscovery::ServerResponse anonymous;  // no address: nothing to connect to
    anonymous.serverId = 6;
    const auto noAddress = *DiscoveryDatagram::WriteResponse(NetworkDiscovery::DEFAULT_HANDSHAKE, anonymous);
    const std::vector<std::vector<std::uint8_t>> junk = {
        {},
        foreign,
        noAddress,
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),  // server id cut short
        std::vector<std::uint8_t>(3000, 0xFF),
    };
    // These go out in one burst, unlike the server's junk, because the largest is only 3000 bytes.
    for (const auto& datagram : junk) ASSERT_TRUE(stranger.Send(datagram, target));
    PumpUntil([&] { return client->counters().responsesDropped == junk.size(); });
    EXPECT_EQ(client->counters().responsesDropped, junk.size());
    EXPECT_TRUE(found.empty());
    // The client drops bad answers without a log line, while the server writes one for bad
    // requests.
    EXPECT_TRUE(logs.empty());

    // A foreign handshake does not end listening.
    ASSERT_TRUE(stranger.Send(good, target));
    ASSERT_TRUE(PumpUntil([&] { return !found.empty(); }));
    EXPECT_EQ(found[0].uri->ToString(), "udp://127.0.0.1:1");
}

TEST_F(DiscoveryTest, SearchingStopsOnceTheClientIsConnected) {
    MakeServer();
    auto* client = MakeClient();
    bool connected = false;
    client->clientConnected = [&] { return connected; };
    client->StartDiscovery();
    ASSERT_TRUE(PumpUntil([&] { return !found.empty(); }));

    connected = true;
    // The next scheduled request sees the connection and stops instead of sending.
    const auto sent = client->counters().requestsSent;
    // Half-second frames bring the next scheduled request within a few steps instead of many small
    // ones.
    PumpUntil([&] { return !client->isSearching(); }, 0.5);
    EXPECT_FALSE(client->isSearching());
    EXPECT_EQ(client->counters().requestsSent, sent);

    // The network manager's hook stops at once.
    connected = false;
    // With the connection flag cleared, the polled check no longer ends the search. No frame runs
    // before the last check, so the stop comes from the notification itself.
    client->StartDiscovery();
    EXPECT_TRUE(client->isSearching());
    client->NotifyClientConnected();
    EXPECT_FALSE(client->isSearching());
}

TEST_F(DiscoveryTest, RequestsRepeatAtTheBroadcastRate) {
    auto* client = MakeClient();
    // The rate is the number of seconds between requests, not a frequency.
    client->broadcastRate = 3.0f;
    client->StartDiscovery();
    EXPECT_EQ(client->counters().requestsSent, 1u);             // at once
    for (int i = 0; i < 14; ++i) Engine::FrameLoop::Step(0.2);  // 2.8 s
    EXPECT_EQ(client->counters().requestsSent, 1u);
    // Sixteen steps make 3.2 s. The check skips the fifteenth, which lands on 3.0 s exactly, where
    // rounding could decide either way.
    for (int i = 0; i < 2; ++i) Engine::FrameLoop::Step(0.2);
    EXPECT_EQ(client->counters().requestsSent, 2u);
}

TEST_F(DiscoveryTest, OneRoleAtATimeAndStoppingOnServerStop) {
    auto* discovery = MakeServer();
    EXPECT_TRUE(discovery->isAnswering());
    EXPECT_EQ(discovery->answeringPort(), port);
    // MakeServer leaves the broadcast address alone, so it is set here to keep the search on
    // loopback.
    discovery->broadcastAddress = NetworkDiscovery::LOOPBACK_BROADCAST;
    discovery->StartDiscovery();
    EXPECT_FALSE(discovery->isAnswering());
    EXPECT_TRUE(discovery->isSearching());
    discovery->NotifyServerStopped();  // not answering: searching goes on
    EXPECT_TRUE(discovery->isSearching());

    discovery->ServerBroadcast();
    EXPECT_FALSE(discovery->isSearching());
    discovery->NotifyServerStopped();
    EXPECT_FALSE(discovery->isAnswering());
}

TEST_F(DiscoveryTest, ServerWithoutAddressOrWithAnOversizedOneDoesNotAnswer) {
    struct Case {
        std::function<std::optional<Uri>()> source;
        const char* log;
    };
    // A missing callback and a throwing one end in the same message. The third address has 208
    // characters, which with 18 bytes of handshake, length and id exceeds the answer limit.
    const Case cases[] = {
        {nullptr, "传输组件 Transport 不支持网络发现。"},
        {[]() -> std::optional<Uri> { throw std::runtime_error("no server"); }, "传输组件 Transport 不支持网络发现。"},
        {[] { return std::optional<Uri>(Uri("udp://" + std::string(200, 'a') + ":1")); }, "too large"},
    };
    for (const auto& c : cases) {
        logs.clear();
        auto* server = MakeServer();
        server->serverUri = c.source;
        DiscoverySocket stranger;
        stranger.Open(0, Loopback);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(stranger.Send(DiscoveryDatagram::WriteRequest(server->handshakeRequest), {Loopback, port}));
        // The requests are valid, yet they count as dropped because no answer can be built; five
        // of them still give a single log line.
        PumpUntil([&] { return server->counters().requestsDropped == 5; });
        EXPECT_EQ(server->counters().requestsDropped, 5u);
        std::array<std::uint8_t, 512> bytes{};
        EXPECT_FALSE(stranger.Receive(bytes));
        ASSERT_EQ(logs.size(), 1u) << c.log;
        EXPECT_NE(logs[0].text.find(c.log), std::string::npos) << logs[0].text;
        // The next case opens the same port, so this server is destroyed and a frame is run first.
        Engine::Object::Destroy(server->sceneObject());
        Engine::FrameLoop::Step(0.02);
    }
}

TEST_F(DiscoveryTest, BadBroadcastAddressSendsNothing) {
    auto* client = MakeClient();
    client->broadcastAddress = "not an address";
    client->StartDiscovery();
    // A bad address does not end the search; it only keeps requests from being sent, and the log
    // names the address.
    EXPECT_TRUE(client->isSearching());
    EXPECT_EQ(client->counters().requestsSent, 0u);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].text.find("not an address"), std::string::npos);
}

TEST(DiscoveryDatagramTest, ReplaceHostKeepsEverythingButTheHost) {
    // A missing port stays missing, the brackets of an IPv6 host go with it, and a user name and
    // password before the host are kept.
    const std::pair<const char*, const char*> cases[] = {
        {"udp://10.0.0.7:20974", "udp://192.168.1.9:20974"},
        {"udp://10.0.0.7", "udp://192.168.1.9"},
        {"kcp://name.example:1/path?q#f", "kcp://192.168.1.9:1/path?q#f"},
        {"udp://[::1]:20974/x", "udp://192.168.1.9:20974/x"},
        {"udp://a:b@host:5", "udp://a:b@192.168.1.9:5"},
    };
    for (const auto& [from, to] : cases) {
        const auto rewritten = DiscoveryDatagram::ReplaceHost(Uri(from), "192.168.1.9");
        ASSERT_TRUE(rewritten) << from;
        EXPECT_EQ(rewritten->ToString(), to);
    }
    // A mailto address has no host part to replace, so the result is empty.
    EXPECT_FALSE(DiscoveryDatagram::ReplaceHost(Uri("mailto:someone"), "192.168.1.9"));
}

TEST(DiscoveryDatagramTest, AnswerLayoutAndSizeLimit) {
    NetworkDiscovery::ServerResponse response;
    response.uri = Uri("udp://a:1");
    response.serverId = 0x0102030405060708;
    const auto bytes = DiscoveryDatagram::WriteResponse(0x1122334455667788, response);
    ASSERT_TRUE(bytes);
    const std::vector<std::uint8_t> expected = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  // handshake
                                                0x0A, 0x00, 'u',  'd',  'p',  ':',  '/',  '/',  'a', ':',
                                                '1',  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(*bytes, expected);

    // The longest address that still fits, and one byte more.
    const std::size_t fixed = 8 + 2 + 8 + std::string("udp://").size();
    response.uri = Uri("udp://" + std::string(DiscoveryDatagram::MAX_RESPONSE_BYTES - fixed, 'h'));
    EXPECT_TRUE(DiscoveryDatagram::WriteResponse(1, response));
    response.uri = Uri("udp://" + std::string(DiscoveryDatagram::MAX_RESPONSE_BYTES - fixed + 1, 'h'));
    EXPECT_FALSE(DiscoveryDatagram::WriteResponse(1, response));
}

}  // namespace
