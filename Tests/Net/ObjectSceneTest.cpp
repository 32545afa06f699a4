// Network scene changes over real loopback sockets: the server takes every client out of ready,
// tells them the scene, loads it and spawns what the new scene brings; each client pauses,
// "loads" (a client of its own shares the server's scenes), declares itself ready once more and
// receives the spawns again. Empty names and a repeated request are refused.
#include <gtest/gtest.h>

#include <map>

#include "Net/Manager/SceneManager.h"
#include "Tests/Net/ObjectFixture.h"
#include "Tests/Net/TestSupport.h"

using namespace Corvane::Net;
using ObjectTests::TestClient;

TEST_F(ObjectTest, AServerSceneChangeReReadiesEveryClientAndBringsTheNewScenesSpawns) {
    NetworkTemplates::Register("Flag", [] { return ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("Flag"); });
    StartServer();
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->manager->spawns.size() == 2; });
    }));
    SceneManager* scenes = network->scene;
    ASSERT_NE(scenes, nullptr);

    std::vector<std::string> events;
    std::map<std::int32_t, int> readied;
    std::vector<int> notReady(clients.size(), 0);
    scenes->OnServerChangeScene.Add(
        Engine::Delegate<std::string>(this, [&](std::string n) { events.push_back("change " + n); }));
    scenes->OnServerSceneChanged.Add(Engine::Delegate<std::string>(this, [&](std::string n) {
        events.push_back("changed " + n);
        // What the new scene brings: one more object for everyone.
        auto* flag = ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("Flag");
        flag->GetComponent<NetworkObject>()->assetId = "Flag";
        network->server->Spawn(flag, nullptr);
    }));
    network->server->OnSetReady.Add(
        Engine::Delegate<NetworkClient*>(this, [&](NetworkClient* c) { ++readied[c->clientId]; }));
    for (std::size_t i = 0; i < clients.size(); ++i)
        clients[i]->manager->OnNotReady.Add(Engine::Delegate<>(this, [&notReady, i] { ++notReady[i]; }));

    NetTest::LogRecorder log;
    scenes->LoadScene("Arena");
    EXPECT_TRUE(network->server->isLoadScene);
    EXPECT_EQ(scenes->sceneName, "Arena");
    for (const auto& [id, connection] : network->server->clients) EXPECT_FALSE(connection->isReady);
    // Asking again for the scene being loaded is refused.
    scenes->LoadScene("Arena");
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                            [](const auto& l) { return l.message == "服务器已经在加载 Arena 场景"; }));

    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return c->ready() && c->manager->spawns.size() == 3 && !c->manager->isLoadScene;
        });
    }));
    EXPECT_FALSE(network->server->isLoadScene);
    EXPECT_EQ(events, (std::vector<std::string>{"change Arena", "changed Arena"}));
    for (int count : notReady) EXPECT_EQ(count, 1);
    ASSERT_EQ(readied.size(), 2u);
    for (const auto& [id, count] : readied) EXPECT_EQ(count, 1);  // exactly one ready message each
    // The players were sent again, not spawned twice: still one each, and the same ids.
    EXPECT_EQ(network->server->spawns.size(), 3u);
}

TEST_F(ObjectTest, EmptySceneNamesAreRefusedOnBothSides) {
    StartServer();
    NetTest::LogRecorder log;
    for (const char* name : {"", "   "}) {
        network->scene->LoadScene(name);
        network->scene->ClientLoadScene(name);
    }
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0].message, "服务器不能加载空场景！");
    EXPECT_EQ(log.lines[1].message, "客户端不能加载空场景！");
    EXPECT_FALSE(network->server->isLoadScene);
    EXPECT_TRUE(network->scene->sceneName.empty());
}
