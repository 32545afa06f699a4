// Sessions over real loopback sockets: a server-mode network manager with bot clients, the
// connection limit, stopping the server, host mode, and misbehaving clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include <corvane/framework/BaseKit/AssetPlatform.h>
#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/wire/Message.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/SceneObject.h>
#include "Tests/Net/Support/SessionFixture.h"

using namespace Corvane::Net;
using Corvane::Bots::Bot;

namespace SessionTests {

/// A game message whose server handler throws when asked to.
struct ExplodeMessage : Message {
    CORVANE_NET_MESSAGE("SessionTests.ExplodeMessage", really)
    bool really = false;
};

}  // namespace SessionTests

CORVANE_NET_REGISTER_MESSAGE(SessionTests::ExplodeMessage);

namespace {

using SessionTests::ExplodeMessage;

// Counts the server's connect and disconnect reports per client id.
struct ServerEvents {
    std::map<std::int32_t, int> connects;
    std::map<std::int32_t, int> disconnects;
    std::map<std::int32_t, std::string> reasons;

    void Attach(ServerManager& server, NetworkTransport& transport) {
        server.OnConnect.Add(
            Engine::Delegate<NetworkClient*>(this, [this](NetworkClient* c) { ++connects[c->clientId]; }));
        server.OnDisconnect.Add(Engine::Delegate<NetworkClient*>(this, [this, &transport](NetworkClient* c) {
            ++disconnects[c->clientId];
            reasons[c->clientId] = std::string(transport.disconnectReason());
        }));
    }
};

bool AllReady(const std::vector<std::unique_ptr<Bot>>& bots) {
    return std::all_of(bots.begin(), bots.end(), [](const auto& bot) { return bot->ready(); });
}

TEST_F(SessionTest, ServerModeConnectsReadiesPingsAndDisconnects) {
    Build();
    ServerEvents events;
    network->StartServer();
    ASSERT_TRUE(network->server->isActive);
    ASSERT_NE(ServerPort(), 0);
    EXPECT_EQ(network->mode(), NetworkMode::Server);
    events.Attach(*network->server, *transport);

    for (int i = 0; i < 3; ++i) AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(
        RunUntil([&] { return AllReady(bots) && network->server->isReady() && network->server->connections() == 3; }));
    // The first ping leaves right after the connect; its pong comes back with the next tick.
    ASSERT_TRUE(
        RunUntil([&] { return std::all_of(bots.begin(), bots.end(), [](const auto& b) { return b->pongs() >= 1; }); }));
    for (const auto& bot : bots) {
        EXPECT_GT(bot->roundTrip().value, 0.0);
        EXPECT_LT(bot->roundTrip().value, 2.0);
        // The bot's timeline of the server clock has started from the server's snapshots.
        EXPECT_TRUE(bot->connection()->driftEma.start);
    }
    // The server keeps a timeline of each client from the clients' snapshots.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& [id, c] : network->server->clients)
            if (!c->driftEma.start) return false;
        return true;
    }));
    EXPECT_EQ(events.connects.size(), 3u);

    bots[0]->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return network->server->connections() == 2; }));
    RunFor(0.2);
    ASSERT_EQ(events.disconnects.size(), 1u);
    EXPECT_EQ(events.disconnects.begin()->second, 1);
    EXPECT_EQ(bots[0]->disconnects(), 1);
    EXPECT_EQ(bots[0]->disconnectReason(), "Local");
    EXPECT_EQ(events.reasons.begin()->second, "Goodbye");
    EXPECT_EQ(bots[1]->state(), Bot::State::Connected);
    EXPECT_EQ(bots[2]->state(), Bot::State::Connected);
}

TEST_F(SessionTest, StoppingTheServerDisconnectsEveryClientExactlyOnce) {
    Build();
    ServerEvents events;
    // A scene object and an object spawned by the game, both the server's.
    auto* scenery = Engine::SceneObject::Create("Scenery")->AddComponent<NetworkObject>();
    scenery->sceneId = 9;
    auto* crate = Engine::SceneObject::Create("Crate")->AddComponent<NetworkObject>();
    network->StartServer();
    network->server->Spawn(crate->sceneObject(), nullptr);
    ASSERT_EQ(scenery->objectId, 1u);
    ASSERT_EQ(crate->objectId, 2u);
    events.Attach(*network->server, *transport);
    for (int i = 0; i < 4; ++i) AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return AllReady(bots); }));

    network->StopServer();
    EXPECT_FALSE(network->server->isActive);
    EXPECT_EQ(network->server->connections(), 0u);
    // The objects forget the stopped run: no ids, no server role, an empty table.
    EXPECT_TRUE(network->server->spawns.empty());
    for (NetworkObject* object : {scenery, crate}) {
        EXPECT_EQ(object->objectId, 0u) << object->sceneObject()->name();
        EXPECT_FALSE(object->isServer) << object->sceneObject()->name();
    }
    ASSERT_EQ(events.disconnects.size(), 4u);
    for (const auto& [id, count] : events.disconnects) {
        EXPECT_EQ(count, 1) << id;
        EXPECT_EQ(events.reasons[id], "Local");
    }
    for (const auto& bot : bots) EXPECT_EQ(bot->disconnects(), 0) << "told only once the goodbye arrives";
    // Every bot hears the goodbye once, long before its silence timeout.
    ASSERT_TRUE(RunUntil(
        [&] { return std::all_of(bots.begin(), bots.end(), [](const auto& b) { return b->disconnects() > 0; }); },
        5.0));
    RunFor(0.3);
    for (const auto& bot : bots) {
        EXPECT_EQ(bot->disconnects(), 1);
        EXPECT_EQ(bot->disconnectReason(), "Goodbye");
    }
    for (const auto& [id, count] : events.disconnects) EXPECT_EQ(count, 1) << id;

    // The server starts again: ids from 1, the scene object spawned again, new clients taken.
    network->StartServer();
    ASSERT_EQ(network->server->spawns.size(), 1u);
    EXPECT_EQ(network->server->spawns.at(1), scenery);
    auto* fresh = Engine::SceneObject::Create("Fresh")->AddComponent<NetworkObject>();
    network->server->Spawn(fresh->sceneObject(), nullptr);
    EXPECT_EQ(fresh->objectId, 2u);
    AddBot().Connect("127.0.0.1", ServerPort());
    EXPECT_TRUE(RunUntil([&] { return bots.back()->ready(); }));
    EXPECT_EQ(network->server->connections(), 1u);
    // The leftover of the first run is destroyed by the game: the new run's objects stay.
    network->server->Destroy(*crate);
    EXPECT_EQ(network->server->spawns.size(), 2u);
    EXPECT_EQ(network->server->spawns.at(2), fresh);
    RunFor(0.2);
    EXPECT_EQ(bots.back()->state(), Bot::State::Connected);
}

TEST_F(SessionTest, QuittingTheApplicationStopsTheServerAndTellsTheClients) {
    Build();
    ServerEvents events;
    network->StartServer();
    events.Attach(*network->server, *transport);
    AddBot().Connect("127.0.0.1", ServerPort());
    AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return AllReady(bots); }));
    // The quit unloads the scene: the network manager and the bots' transports are gone after
    // it, so what the server reported on its way out is what can be checked here (the programs'
    // test sees a client hear the goodbye).
    Engine::Application::Quit();
    network = nullptr;
    transport = nullptr;
    ASSERT_EQ(events.disconnects.size(), 2u);
    for (const auto& [id, count] : events.disconnects) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(events.reasons[id], "Local");
    }
    bots.clear();
}

TEST_F(SessionTest, AClientBeyondTheConnectionLimitIsRefusedAlone) {
    Build(30, 2);
    ServerEvents events;
    network->StartServer();
    events.Attach(*network->server, *transport);
    AddBot().Connect("127.0.0.1", ServerPort());
    AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return AllReady(bots); }));

    // The UDP server's own limit is the network manager's: the third handshake is turned away
    // before it costs a session (and without an answer, which a stranger's address does not get).
    Bot& third = AddBot();
    third.Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return transport->server->GetStatistics().refusedConnectionsFull > 0; }, 5.0));
    RunFor(0.5);
    EXPECT_FALSE(third.ready());
    EXPECT_NE(third.state(), Bot::State::Connected);
    EXPECT_EQ(network->server->connections(), 2u);
    EXPECT_EQ(events.connects.size(), 2u);
    EXPECT_TRUE(events.disconnects.empty());
    EXPECT_EQ(bots[0]->state(), Bot::State::Connected);
    EXPECT_EQ(bots[1]->state(), Bot::State::Connected);
}

TEST_F(SessionTest, TheHostsLocalClientCountsTowardsTheLimit) {
    // Local client plus one remote client fill a limit of 2. The UDP layer, which only counts
    // remote clients, lets a second one in; the server manager refuses it through the transport,
    // which tells it goodbye at once, and it never enters the table.
    Build(30, 2);
    ServerEvents events;
    network->StartHost(true);
    events.Attach(*network->server, *transport);
    AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return bots[0]->ready(); }));
    Bot& refused = AddBot();
    refused.Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return refused.disconnects() > 0; }, 5.0));
    EXPECT_EQ(refused.disconnectReason(), "Goodbye");
    EXPECT_FALSE(refused.ready());
    RunFor(0.3);
    EXPECT_EQ(network->server->connections(), 2u);
    EXPECT_EQ(events.connects.size(), 1u);
    EXPECT_TRUE(events.disconnects.empty());
    EXPECT_EQ(bots[0]->state(), Bot::State::Connected);
}

TEST_F(SessionTest, HostModeSendsNoTransportBytesBetweenItsHalves) {
    Build();
    network->StartHost(false);
    EXPECT_EQ(network->mode(), NetworkMode::Host);
    // Not listening: the transport never opened a socket.
    EXPECT_EQ(ServerPort(), 0);
    ASSERT_EQ(network->server->connections(), 1u);
    NetworkClient& local = *network->server->clients.at(0);
    // The ready message of the local client was handled inside the start.
    EXPECT_TRUE(local.isReady);
    EXPECT_TRUE(network->client->isReady);
    EXPECT_EQ(network->client->state, ConnectState::Connected);

    // Snapshots from the server half reach the local client through the late step.
    ASSERT_TRUE(RunUntil([&] { return network->client->connection->driftEma.start; }, 5.0));
    RunFor(2.5);
    const auto& client = transport->clientTraffic();
    const auto& server = transport->serverTraffic();
    EXPECT_EQ(client.batchesOut + client.batchesIn + server.batchesOut + server.batchesIn, 0u);
    // No pings in host mode.
    EXPECT_FALSE(network->time->roundTripTime.start);
    EXPECT_EQ(TimeManager::fixedTime(), TimeManager::localTime());

    // Stopping the host removes the local client from the server first, then stops the server.
    network->StopHost();
    EXPECT_EQ(network->mode(), NetworkMode::None);
    EXPECT_EQ(network->server->connections(), 0u);
    EXPECT_EQ(network->client->connection, nullptr);
}

TEST_F(SessionTest, AListeningHostServesRemoteClientsBesideItsLocalOne) {
    Build();
    network->StartHost(true);
    ASSERT_NE(ServerPort(), 0);
    AddBot().Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return bots[0]->ready() && bots[0]->pongs() > 0; }));
    EXPECT_EQ(network->server->connections(), 2u);
    EXPECT_TRUE(network->server->isReady());
    // Only the remote client's traffic crossed the transport; the client half stayed closed.
    EXPECT_EQ(transport->clientTraffic().batchesOut, 0u);
    EXPECT_EQ(transport->client->GetState(), Corvane::Udp::State::Disconnected);
    EXPECT_GT(transport->serverTraffic().batchesOut, 0u);
}

// A misbehaving client is dropped alone; another client keeps its session and its pings.
struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> batch;  // sent once the hostile client is connected and ready
    bool dropped;
    const char* log;  // part of the line the server logs
};

class HostileClient : public SessionTest, public ::testing::WithParamInterface<HostileCase> {};

std::vector<std::uint8_t> Batch(const std::function<void(NetworkWriter&)>& messages) {
    NetworkWriter writer;
    writer.WriteDouble(1.0);
    messages(writer);
    return writer.ToArray();
}

TEST_P(HostileClient, IsDroppedAloneWhileTheOthersKeepPinging) {
    const HostileCase& c = GetParam();
    Build(60);
    ServerEvents events;
    network->StartServer();
    events.Attach(*network->server, *transport);
    network->server->Register<ExplodeMessage>([](NetworkClient&, const ExplodeMessage& m) {
        if (m.really) throw std::runtime_error("handler blew up");
    });
    Bot& good = AddBot();
    Bot& hostile = AddBot();
    good.Connect("127.0.0.1", ServerPort());
    hostile.Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return good.ready() && hostile.ready() && good.pongs() > 0; }));
    const std::uint64_t pongsBefore = good.pongs();

    hostile.transport()->ClientSend(ArraySegment(std::span<const std::uint8_t>(c.batch)), Channel::Reliable);
    if (c.dropped) {
        ASSERT_TRUE(RunUntil([&] { return hostile.disconnects() > 0; }, 5.0)) << c.name;
        EXPECT_EQ(network->server->connections(), 1u);
        EXPECT_EQ(events.disconnects.size(), 1u);
    } else {
        RunFor(0.5);
        EXPECT_EQ(hostile.disconnects(), 0) << c.name;
        EXPECT_EQ(network->server->connections(), 2u);
    }
    bool logged = false;
    for (const auto& line : logs) logged = logged || line.text.find(c.log) != std::string::npos;
    EXPECT_TRUE(logged) << c.name << ": " << c.log;

    // The other client did not notice: still connected, still answered.
    ASSERT_TRUE(RunUntil([&] { return good.pongs() > pongsBefore; }, 6.0));
    EXPECT_EQ(good.state(), Bot::State::Connected);
    EXPECT_EQ(good.disconnects(), 0);
    EXPECT_TRUE(good.ready());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileClient,
    ::testing::Values(HostileCase{"UnknownId", Batch([](NetworkWriter& w) { w.WriteUShort(0xBEEF); }), true,
                                  "未知的网络消息Id：48879"},
                      HostileCase{"ShorterThanAHeader", {1, 2, 3}, true, "无法将读取消息合批!"},
                      HostileCase{"TruncatedMessage", Batch([](NetworkWriter& w) {
                                      w.WriteUShort(NetworkMessage::Id<PingMessage>);
                                      w.WriteByte(7);
                                  }),
                                  true, "断开连接。客户端："},
                      HostileCase{"HandlerThrows", Batch([](NetworkWriter& w) {
                                      NetworkMessage::WriteMessage(w, ExplodeMessage{{}, true});
                                  }),
                                  true, "handler blew up"},
                      HostileCase{"LoneIdByte", Batch([](NetworkWriter& w) { w.WriteByte(1); }), true,
                                  "网络消息应该有个开始的Id"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, ARemoteCallBeforeReadyIsRefusedWithoutDroppingTheClient) {
    Build();
    network->StartServer();
    Bot& good = AddBot();
    good.Connect("127.0.0.1", ServerPort());
    ASSERT_TRUE(RunUntil([&] { return good.ready(); }));
    NetworkClient& connection = *network->server->clients.begin()->second;
    network->server->SetReady(connection, false);
    ServerRpcMessage rpc;
    rpc.objectId = 5;
    const auto reliable = Batch([&](NetworkWriter& w) { NetworkMessage::WriteMessage(w, rpc); });
    good.transport()->ClientSend(ArraySegment(std::span<const std::uint8_t>(reliable)), Channel::Reliable);
    ASSERT_TRUE(RunUntil(
        [&] {
            return std::any_of(logs.begin(), logs.end(),
                               [](const Line& l) { return l.text == "接收到 ServerRpc 但客户端没有准备就绪"; });
        },
        5.0));
    RunFor(0.2);
    EXPECT_EQ(good.disconnects(), 0);
    EXPECT_EQ(network->server->connections(), 1u);
}

}  // namespace

#ifdef CORVANE_CONTENT_DIR
namespace {

// The sample content's template lays out the tree; the runtime's components complete it, the
// transport is injected from the "Transport" child, and the server it makes takes a client.
TEST_F(SessionTest, TheNetworkManagerTemplateBecomesAWorkingServer) {
    // Shipped content only: an empty download folder of this test's own.
    const auto downloads = std::filesystem::path(::testing::TempDir()) / "session-template-downloads";
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directories(downloads);
    Engine::Application::SetPersistentFolder(downloads.string());
    Engine::Application::SetStreamingFolder(CORVANE_CONTENT_DIR);
    Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
    auto load = Corvane::GlobalManager::Asset()->Load<Engine::SceneObject>(NetworkPrefab::PATH);
    ASSERT_TRUE(RunUntil([&] { return load.IsCompleted(); }));
    Engine::SceneObject* instance = load.Result();
    ASSERT_NE(instance, nullptr);
    network = NetworkPrefab::Complete(instance, [](NetworkManager& manager, NetworkTransport& udp) {
        manager.tickRate = 20;
        udp.port = 0;
    });
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(NetworkManager::Instance(), network);
    transport = dynamic_cast<NetworkTransport*>(network->transport.get());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->sceneObject()->name(), "Transport");
    EXPECT_EQ(transport->sceneObject()->transform()->parent(), instance->transform());
    ASSERT_NE(network->time, nullptr);
    ASSERT_NE(network->server, nullptr);

    network->StartServer();
    AddBot(20).Connect("127.0.0.1", ServerPort());
    EXPECT_TRUE(RunUntil([&] { return bots[0]->ready(); }));
}

}  // namespace
#endif
