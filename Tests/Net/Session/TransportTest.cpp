// The UDP transport adapter and the network manager's own rules, without a session.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>

#include <corvane/net/objects/NetworkUtils.h>
#include "Tests/Net/Support/SessionFixture.h"
#include <corvane/platform/Log.h>
#include <corvane/udp/Log.h>

using namespace Corvane::Net;

namespace {

using TransportAdapter = SessionTest;

TEST_F(TransportAdapter, SizesFollowTheTransportSetting) {
    Build();
    EXPECT_EQ(transport->GetMaxPacketSize(Channel::Reliable), 297433);
    EXPECT_EQ(transport->GetMaxPacketSize(Channel::Unreliable), 1195);
    EXPECT_EQ(transport->UnreliableSize(), 1195);
}

TEST_F(TransportAdapter, TheLibraryLogIsBridgedOnceNotByEveryTransport) {
    Build();
    std::vector<std::string> engine;
    // The listener holds a reference to a local vector, so it has to be removed before the test
    // returns.
    const int token = Engine::Log::AddListener([&engine](const std::string& message, const std::string&, Engine::LogLevel) {
        engine.push_back(message);
    });
    Corvane::Udp::LogLine::Warn("bridged");
    EXPECT_EQ(engine, std::vector<std::string>{"bridged"});
    // A program that points a hook elsewhere keeps it when more transports are created.
    const Corvane::Udp::Log::Callback saved = Corvane::Udp::Log::Warn;
    std::vector<std::string> own;
    Corvane::Udp::Log::Warn = [&own](const std::string& line) { own.push_back(line); };
    // This second transport must not install the bridge again: if it did, the line below would
    // land in engine and own would stay empty.
    Build();
    Corvane::Udp::LogLine::Warn("own");
    // The hook is shared by the whole process, so the bridge goes back for the tests that follow.
    Corvane::Udp::Log::Warn = saved;
    Engine::Log::RemoveListener(token);
    EXPECT_EQ(own, std::vector<std::string>{"own"});
    EXPECT_EQ(engine, std::vector<std::string>{"bridged"});
}

TEST_F(TransportAdapter, LowLatencyModeIsOffByDefaultAndReachesBothHalves) {
    Build();
    EXPECT_FALSE(transport->client->GetSetting().lowLatency);
    EXPECT_FALSE(transport->server->GetSetting().lowLatency);
    network = Corvane::Net::NetworkPrefab::Build([](NetworkManager&, NetworkTransport& tuned) {
        tuned.port = 0;
        tuned.address = "127.0.0.1";
        tuned.lowLatency = true;
    });
    // network now holds another manager, so the fixture's pointer is fetched again; the old one
    // would not lead to the transport built with the flag.
    transport = static_cast<NetworkTransport*>(network->transport.get());
    EXPECT_TRUE(transport->client->GetSetting().lowLatency);
    EXPECT_TRUE(transport->server->GetSetting().lowLatency);
}

TEST_F(TransportAdapter, ServerUriNamesThisHostAndThePort) {
    Build();
    transport->port = 4321;
    // Zero-filled, and written to one byte less than its size, so the name ends in a null even if
    // it is cut short.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    // No server was started, so the port comes from the field and not from a bound socket.
    const Uri uri = transport->GetServerUri();
    EXPECT_EQ(uri.scheme(), "https");
    EXPECT_EQ(uri.host(), host);
    EXPECT_EQ(uri.port(), 4321);
}

TEST_F(TransportAdapter, ClientConnectTakesTheUrisOwnPortElseTheComponents) {
    Build();
    transport->port = 20974;
    struct Case {
        std::optional<Uri> uri;
        std::uint16_t port;
    };
    // 443 is the default port of https, so writing it out counts the same as leaving it out and
    // the component's 20974 wins; 7777 is no default and is taken.
    for (const Case& c : {Case{Uri("udp://127.0.0.1:7777"), 7777}, Case{Uri("https://127.0.0.1"), 20974},
                          Case{Uri("https://127.0.0.1:443"), 20974}, Case{std::nullopt, 20974}}) {
        transport->ClientConnect(c.uri);
        EXPECT_EQ(transport->client->GetEndPoint().Port(), c.port) << (c.uri ? c.uri->ToString() : "none");
        EXPECT_EQ(transport->client->GetEndPoint().Address(), "127.0.0.1");
        transport->ClientDisconnect();
    }
}

TEST_F(TransportAdapter, UpdatesOfHalvesNeverStartedDoNothing) {
    Build();
    for (int i = 0; i < 3; ++i) {
        transport->ServerEarlyUpdate();
        transport->ServerAfterUpdate();
        transport->ClientEarlyUpdate();
        transport->ClientAfterUpdate();
    }
    transport->ServerDisconnect(12345);  // unknown ids are ignored
    transport->ServerDisconnect(0);
    EXPECT_EQ(transport->serverTraffic().batchesOut, 0u);
}

TEST_F(SessionTest, SendRateModeAndMisuseWarnings) {
    Build();
    EXPECT_EQ(network->sendRate(), 0.033333335f);
    network->tickRate = INT32_MAX;
    // A special case: 1 / 2147483647 would be a tiny positive number, not an exact 0.
    EXPECT_EQ(network->sendRate(), 0.0f);
    network->tickRate = 30;

    EXPECT_EQ(network->mode(), NetworkMode::None);
    network->StartClient(Uri("udp://127.0.0.1:9"));  // nobody answers there
    EXPECT_EQ(network->client->state, ConnectState::Connecting);
    EXPECT_EQ(network->mode(), NetworkMode::Client);
    network->client->Send(PingMessage(1));
    EXPECT_EQ(logs.back().text, "客户端没有连接成功就向服务器发送消息！");
    network->StartClient();
    EXPECT_EQ(logs.back().text, "客户端已经连接！");
    // A server started beside the connecting client makes a host; stopping the client later leaves
    // the server, and stopping that leaves None.
    network->StartServer();
    EXPECT_EQ(network->mode(), NetworkMode::Host);
    network->StartServer();
    EXPECT_EQ(logs.back().text, "服务器已经连接！");
    network->StopClient();
    EXPECT_EQ(network->mode(), NetworkMode::Server);
    network->StopClient();
    EXPECT_EQ(logs.back().text, "客户端已经停止！");
    network->StopServer();
    network->StopServer();
    EXPECT_EQ(logs.back().text, "服务器已经停止！");
    EXPECT_EQ(network->mode(), NetworkMode::None);
}

TEST_F(SessionTest, TheTimeManagerHooksTheFrameLoopOnce) {
    Build();
    // Delegates built here compare equal to the registered ones by object and method, which is how
    // HasSystem finds them.
    const Engine::Delegate<> early(network->time, &TimeManager::EarlyUpdate);
    const Engine::Delegate<> late(network->time, &TimeManager::AfterUpdate);
    EXPECT_TRUE(Engine::FrameLoop::HasSystem(Engine::LoopPhase::Early, early));
    EXPECT_TRUE(Engine::FrameLoop::HasSystem(Engine::LoopPhase::Late, late));
    const auto count = Engine::FrameLoop::GetSystems(Engine::LoopPhase::Early).size();
    // Adding an equal delegate again must change nothing, else the manager would be updated twice
    // a frame.
    Engine::FrameLoop::AddSystem(Engine::LoopPhase::Early, "NetworkManager", early);
    EXPECT_EQ(Engine::FrameLoop::GetSystems(Engine::LoopPhase::Early).size(), count);
}

TEST_F(SessionTest, HostWithoutListeningNeverOpensTheTransport) {
    Build();
    network->StartHost(false);
    EXPECT_EQ(network->mode(), NetworkMode::Host);
    // The mode alone says host: no port is bound and the server half stays inactive.
    EXPECT_EQ(transport->boundPort(), 0);
    EXPECT_FALSE(transport->server->IsActive());
    network->StartHost(false);
    EXPECT_EQ(logs.back().text, "客户端或服务器已经连接！");
}

TEST_F(SessionTest, HeartBeatSnapsTicksToWholeIntervals) {
    double last = 0;
    const double interval = 1.0 / 30.0;
    int ticks = 0;
    for (int frame = 1; frame <= 300; ++frame) {  // 3 s of 10 ms frames
        // The first tick comes at 0.04 s but last moves to 0.0333, so the next is due at 0.0667
        // and comes at 0.07. Storing the frame time instead would give ticks at 0.04, 0.08, 0.12
        // and so on, 75 in 3 s and not 90.
        if (NetworkUtils::HeartBeat(frame * 0.01, interval, last)) {
            ++ticks;
            EXPECT_NEAR(std::remainder(last, interval), 0.0, 1e-9);
        }
    }
    // The tolerance of 1 is there because rounding can push a tick that falls right on a frame,
    // such as the one at 0.1 s, to the next frame.
    EXPECT_NEAR(ticks, 90, 1);
    double zero = 5;
    // A zero interval is due on each call, even with no time passed since the last tick.
    EXPECT_TRUE(NetworkUtils::HeartBeat(5, 0, zero));
    EXPECT_TRUE(NetworkUtils::HeartBeat(5, 0, zero));
}

}  // namespace

namespace {

// The UDP client says nothing when an attempt nobody answers is dropped; the transport still
// reports the end once, so the client manager detaches its handlers and a new start attaches
// them once.
TEST_F(SessionTest, StoppingAClientThatIsStillConnectingReportsItsEndOnce) {
    Build();
    int ends = 0;
    transport->OnClientDisconnected.Add(Engine::Delegate<>(network, [&] { ++ends; }));
    network->StartClient(Uri("udp://127.0.0.1:9"));
    EXPECT_EQ(transport->OnClientConnected.count(), 1u);
    RunFor(0.1);
    network->StopClient();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(transport->disconnectReason(), "");
    EXPECT_EQ(transport->OnClientConnected.count(), 0u);
    transport->ClientDisconnect();  // nothing more to report
    EXPECT_EQ(ends, 1);
    network->StartClient(Uri("udp://127.0.0.1:9"));
    // Still 1 and not 2: the stop above detached the handlers before this start attached them.
    EXPECT_EQ(transport->OnClientConnected.count(), 1u);
    network->StopClient();
    // The test's own listener outlives the stop and counts the second end too.
    EXPECT_EQ(ends, 2);
}

}  // namespace
