// Network entities (framework components injected, destroyed with the entity) and network
// singletons (found or created on access, duplicates removed, also one a spawn brought in).
#include <gtest/gtest.h>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/objects/NetworkEntity.h>
#include <corvane/net/objects/NetworkSingleton.h>
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/Reflection.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace ObjectTests {

class Purse : public Corvane::Component<Corvane::Interface::IEntity> {
public:
    int coins = 3;
};

class Banker : public NetworkEntity {
public:
    static void Reflect(Engine::TypeBuilder<Banker>& type) {
        type.Field("purse", &Banker::purse, Engine::InjectAttribute());
    }
    Purse* purse = nullptr;
    int coinsAtCreation = -1;

protected:
    void OnCreate() override {
        NetworkEntity::OnCreate();
        if (purse) coinsAtCreation = purse->coins;
    }
};

class Scoreboard : public NetworkSingleton<Scoreboard> {
public:
    CORVANE_NETWORK_BEHAVIOUR(Scoreboard, "ObjectTests.Scoreboard")
    CORVANE_SYNC_VAR(std::int32_t, round, 0)
};

}  // namespace ObjectTests

ENGINE_TYPE("ObjectTests", ObjectTests::Purse);
ENGINE_TYPE("ObjectTests", ObjectTests::Banker, Corvane::Net::NetworkEntity);

using ObjectTests::Banker;
using ObjectTests::Scoreboard;

TEST_F(ObjectTest, ANetworkEntityGetsItsComponentsInjectedAtCreation) {
    auto* go = ObjectTests::MakeNetworked<Banker>("Bank");
    auto* banker = go->GetComponent<Banker>();
    ASSERT_NE(banker->purse, nullptr);
    EXPECT_EQ(banker->coinsAtCreation, 3);  // usable right after the base step
    EXPECT_EQ(banker->object, go->GetComponent<NetworkObject>());
    Engine::Handle<ObjectTests::Purse> purse(banker->purse);
    Engine::Object::Destroy(go);
    EXPECT_FALSE(purse.IsAlive());  // destroyed with its entity
}

TEST_F(ObjectTest, ANetworkSingletonIsFoundOrCreatedAndDuplicatesLoseTheirComponent) {
    Scoreboard* made = Scoreboard::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sceneObject()->name(), "Scoreboard");
    EXPECT_EQ(Scoreboard::Instance(), made);

    NetTest::LogRecorder log;
    auto* second = Engine::SceneObject::Create("Second");
    second->AddComponent<Scoreboard>();
    EXPECT_EQ(second->GetComponent<Scoreboard>(), nullptr);
    EXPECT_FALSE(second->IsDestroyed());  // only the component goes
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "ObjectTests.Scoreboard单例重复！");
}

TEST_F(ObjectTest, ANetworkSingletonStaysReachableWhenASpawnedCopyIsRemovedAsADuplicate) {
    NetworkTemplates::Register("Scoreboard", [] { return ObjectTests::MakeNetworked<Scoreboard>("Scoreboard"); });
    StartServer();
    auto* board = ObjectTests::MakeNetworked<Scoreboard>("Scoreboard");
    board->GetComponent<NetworkObject>()->assetId = "Scoreboard";
    Scoreboard* onServer = Scoreboard::Instance();
    ASSERT_EQ(onServer, board->GetComponent<Scoreboard>());
    network->server->Spawn(board, nullptr);
    onServer->Networkround(4);
    // The client's copy is a second instance in this one process: it loses its component as a
    // duplicate, exactly as a second singleton in a scene would.
    NetTest::LogRecorder log;
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.manager->spawns.size() == 2; }));
    EXPECT_EQ(Scoreboard::Instance(), onServer);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                            [](const auto& l) { return l.message == "ObjectTests.Scoreboard单例重复！"; }));
}
