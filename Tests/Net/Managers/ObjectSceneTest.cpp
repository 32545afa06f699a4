// Network scene changes over real loopback sockets: the server takes every client out of ready,
// tells them the scene, loads it (a real scene from a bundle in the test's streaming folder,
// which replaces the players with everything else of the old scene) and spawns what the new
// scene brings; each client pauses, "loads" (a client of its own shares the server's scenes),
// declares itself ready once more and receives the spawns and a new player object. Empty names
// and a repeated request are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SceneManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/net/managers/SceneManager.h>
#include <corvane/platform/Application.h>
#include "Tests/Framework/TestBundles.h"
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"
#include "Tests/Platform/TempFolder.h"

using namespace Corvane::Net;
using ObjectTests::TestClient;

namespace {

// The scene "Arena" in the bundle "scenes" of the test's streaming folder.
class NetworkSceneTest : public ObjectTest {
protected:
    void SetUp() override {
        boot = false;
        ObjectTest::SetUp();
        const std::string arena = R"({"objects": [{"name": "ArenaFloor"}, {"name": "ArenaLight"}]})";
        std::filesystem::create_directories(folder.path / "streaming" / "Linux");
        TestBundles::Write(folder.path / "streaming" / "Linux",
                           {{"scenes", {{"Arena", Engine::AssetKind::Scene, TestBundles::Bytes(arena)}}}});
        Engine::Application::SetStreamingFolder((folder.path / "streaming").string());
        Engine::Application::SetPersistentFolder((folder.path / "persistent").string());
        manager = Corvane::FrameworkBoot::Boot();
        Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
    }
    TempFolder folder{"corvane-netscene"};
};

}  // namespace

TEST_F(NetworkSceneTest, AServerSceneChangeReReadiesEveryClientAndBringsTheNewScenesSpawns) {
    NetworkTemplates::Register("Flag", [] { return ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("Flag"); });
    StartServer();
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->manager->spawns.size() == 2; });
    }));
    std::set<std::uint32_t> oldPlayers;
    for (const auto& [id, object] : network->server->spawns) oldPlayers.insert(id);
    const Engine::Handle<Engine::SceneObject> leftBehind(Engine::SceneObject::Create("OldSceneProp"));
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

    // The scene really changed: the old one's objects, the players among them, are gone.
    ASSERT_TRUE(Until([&] { return Corvane::GlobalManager::Scene()->ToString() == "Arena"; }));
    EXPECT_NE(Engine::SceneObject::Find("ArenaFloor"), nullptr);
    EXPECT_TRUE(leftBehind.IsDestroyed());
    // Every client is ready again with the new scene's object and a player object of its own.
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(), [](const auto& c) {
            return c->ready() && c->manager->spawns.size() == 3 && !c->manager->isLoadScene && c->Own() != nullptr;
        });
    })) << "a client was left without a player object";
    EXPECT_FALSE(network->server->isLoadScene);
    EXPECT_FALSE(Corvane::GlobalManager::Scene()->isLoading);
    EXPECT_EQ(events, (std::vector<std::string>{"change Arena", "changed Arena"}));
    for (int count : notReady) EXPECT_EQ(count, 1);
    ASSERT_EQ(readied.size(), 2u);
    for (const auto& [id, count] : readied) EXPECT_EQ(count, 1);  // exactly one ready message each
    // One new player each (not one per ready), none of the old ids, the same set on every peer.
    EXPECT_EQ(network->server->spawns.size(), 3u);
    std::set<std::uint32_t> ids;
    for (const auto& [id, object] : network->server->spawns) {
        ids.insert(id);
        EXPECT_EQ(oldPlayers.count(id), 0u) << id;
    }
    for (const auto& client : clients) {
        std::set<std::uint32_t> seen;
        for (const auto& [id, object] : client->manager->spawns) seen.insert(id);
        EXPECT_EQ(seen, ids);
    }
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
