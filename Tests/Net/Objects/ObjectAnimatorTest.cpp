// Network animators over real loopback sockets: the state, weights, parameters, triggers and
// speed of a server-driven animator reach a client (late joiners through the spawn payload);
// a client-driven one reaches the server and the other clients, and its owner ignores the relay.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <corvane/net/objects/NetworkAnimator.h>
#include <corvane/platform/Animation/Animator.h>
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using ObjectTests::TestPlayer;

namespace {

/// A networked object with an animator (states Idle and Run, a second layer, four parameters)
/// and a network animator driven in `direction`.
template <class... Extra>
Engine::SceneObject* MakeAnimated(const std::string& name, SyncMode direction) {
    auto* go = Engine::SceneObject::Create(name);
    go->SetActive(false);
    go->AddComponent<NetworkObject>();
    (go->AddComponent<Extra>(), ...);
    auto* animator = go->AddComponent<Engine::Animator>();
    animator->AddState("Idle", 1.0f, 0, true);
    animator->AddState("Run", 0.5f, 0, true);
    const int upper = animator->AddLayer("Upper", 0.0f);
    animator->AddState("Wave", 1.0f, upper, true);
    animator->AddParameter("Speed", Engine::AnimatorParameterType::Float);
    animator->AddParameter("Jumps", Engine::AnimatorParameterType::Int);
    animator->AddParameter("Grounded", Engine::AnimatorParameterType::Bool);
    animator->AddParameter("Jump", Engine::AnimatorParameterType::Trigger);
    go->AddComponent<NetworkAnimator>()->syncDirection = direction;
    go->SetActive(true);
    return go;
}

Engine::Animator* AnimatorOf(const Engine::Handle<NetworkObject>& object) {
    return object->sceneObject()->GetComponent<Engine::Animator>();
}

}  // namespace

TEST_F(ObjectTest, AServerDrivenAnimatorReachesClientsWithStateParametersTriggersAndSpeed) {
    NetworkTemplates::Register("Dancer", [] { return MakeAnimated("Dancer", SyncMode::ServerToClient); });
    StartServer();
    auto* dancer = MakeAnimated("Dancer", SyncMode::ServerToClient);
    dancer->GetComponent<NetworkObject>()->assetId = "Dancer";
    network->server->Spawn(dancer, nullptr);
    auto* source = dancer->GetComponent<Engine::Animator>();
    const std::uint32_t id = dancer->GetComponent<NetworkObject>()->objectId;

    auto& early = Join();
    ASSERT_TRUE(Until([&] { return early.manager->spawns.count(id) == 1; }));
    For(0.2);
    source->SetFloat("Speed", 2.5f);
    source->SetInteger("Jumps", 3);
    source->SetBool("Grounded", true);
    source->Play("Run");
    source->SetLayerWeight(1, 0.75f);
    source->SetSpeed(0.5f);
    dancer->GetComponent<NetworkAnimator>()->SetTrigger("Jump");

    Engine::Animator* seen = AnimatorOf(early.manager->spawns.at(id));
    ASSERT_TRUE(Until([&] {
        return seen->GetFloat("Speed") == 2.5f && seen->GetInteger("Jumps") == 3 && seen->GetBool("Grounded") &&
               seen->GetCurrentAnimatorStateInfo(0).IsName("Run") && seen->GetLayerWeight(1) == 0.75f &&
               seen->speed() == 0.5f && seen->GetTrigger(Engine::Animator::StringToHash("Jump"));
    }));

    // A late joiner starts from the spawn payload: state, weight, parameters and speed.
    auto& late = Join();
    ASSERT_TRUE(Until([&] { return late.manager->spawns.count(id) == 1; }));
    Engine::Animator* fresh = AnimatorOf(late.manager->spawns.at(id));
    EXPECT_TRUE(fresh->GetCurrentAnimatorStateInfo(0).IsName("Run"));
    EXPECT_EQ(fresh->GetFloat("Speed"), 2.5f);
    EXPECT_EQ(fresh->GetInteger("Jumps"), 3);
    EXPECT_TRUE(fresh->GetBool("Grounded"));
    EXPECT_EQ(fresh->GetLayerWeight(1), 0.75f);
    EXPECT_EQ(fresh->speed(), 0.5f);

    // Clients may not trigger a server-driven animator.
    NetTest::LogRecorder log;
    early.manager->spawns.at(id)->sceneObject()->GetComponent<NetworkAnimator>()->SetTrigger("Jump");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "试图在客户端为服务器控制的动画器设置动画。");
}

TEST_F(ObjectTest, AClientDrivenAnimatorIsAppliedOnTheServerAndRelayedToOthers) {
    NetworkTemplates::Register("Actor", [] { return MakeAnimated<TestPlayer>("Actor", SyncMode::ClientToServer); });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Actor";
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->manager->spawns.size() == 2; });
    }));
    TestPlayer* own = clients[0]->Own();
    const std::uint32_t id = own->objectId();
    auto* mine = own->sceneObject()->GetComponent<Engine::Animator>();
    For(0.2);
    mine->SetFloat("Speed", 1.25f);
    mine->Play("Run");
    mine->SetSpeed(2.0f);
    own->sceneObject()->GetComponent<NetworkAnimator>()->SetTrigger("Jump");
    const int jump = Engine::Animator::StringToHash("Jump");

    Engine::Animator* onServer = AnimatorOf(network->server->spawns.at(id));
    Engine::Animator* onOther = AnimatorOf(clients[1]->manager->spawns.at(id));
    ASSERT_TRUE(Until([&] {
        return onServer->GetFloat("Speed") == 1.25f && onServer->GetCurrentAnimatorStateInfo(0).IsName("Run") &&
               onServer->speed() == 2.0f && onServer->GetTrigger(jump) && onOther->GetFloat("Speed") == 1.25f &&
               onOther->GetCurrentAnimatorStateInfo(0).IsName("Run") && onOther->speed() == 2.0f &&
               onOther->GetTrigger(jump);
    }));
    // The owner keeps its own values; it was not played back to.
    EXPECT_EQ(mine->speed(), 2.0f);
    mine->ResetTrigger(jump);
    For(0.3);
    EXPECT_FALSE(mine->GetTrigger(jump));  // the relayed trigger was ignored by the owner

    // Another client may not trigger it.
    NetTest::LogRecorder log;
    clients[1]->manager->spawns.at(id)->sceneObject()->GetComponent<NetworkAnimator>()->SetTrigger("Jump");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "只有拥有权限的客户端才能设置动画。");
}

// What the owner of a client-driven animator sends is applied on the server and relayed to
// everyone: values that are not numbers are refused whole, and what is fine still passes.
TEST_F(ObjectTest, AClientDrivenAnimatorRefusesNonFiniteValues) {
    NetworkTemplates::Register("Actor", [] { return MakeAnimated<TestPlayer>("Actor", SyncMode::ClientToServer); });
    StartServer();
    network->player->GetComponent<NetworkObject>()->assetId = "Actor";
    for (int i = 0; i < 2; ++i) Join();
    ASSERT_TRUE(Until([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& c) { return c->manager->spawns.size() == 2; });
    }));
    TestPlayer* own = clients[0]->Own();
    const std::uint32_t id = own->objectId();
    auto* sender = own->sceneObject()->GetComponent<NetworkAnimator>();
    Engine::Animator* onServer = AnimatorOf(network->server->spawns.at(id));
    Engine::Animator* onOther = AnimatorOf(clients[1]->manager->spawns.at(id));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A parameter block with the float parameter "Speed" (the first) only.
    const auto speedBlock = [](float value) {
        NetworkWriter writer;
        writer.WriteULong(1);
        writer.WriteFloat(value);
        return writer.ToArray();
    };
    const int run = Engine::Animator::StringToHash("Run");
    struct Case {
        const char* what;
        std::function<void()> send;
    };
    const std::vector<Case> refused = {
        {"a NaN speed", [&] { sender->SetAnimatorSpeed(nan); }},
        {"an infinite speed", [&] { sender->SetAnimatorSpeed(-inf); }},
        {"a NaN float parameter", [&] { sender->SetAnimaParamsForServer(speedBlock(nan)); }},
        {"a NaN normalized time", [&] { sender->SetAnimForServer(run, nan, 0, 1.0f, speedBlock(1.0f)); }},
        {"a NaN layer weight", [&] { sender->SetAnimForServer(run, 0.0f, 0, nan, speedBlock(1.0f)); }},
        {"an infinite parameter beside a good state", [&] { sender->SetAnimForServer(run, 0.0f, 0, 1.0f, speedBlock(inf)); }},
    };
    For(0.3);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        c.send();
        For(0.4);
        for (Engine::Animator* a : {onServer, onOther}) {
            EXPECT_TRUE(std::isfinite(a->speed()));
            EXPECT_TRUE(std::isfinite(a->GetFloat("Speed")));
            EXPECT_TRUE(std::isfinite(a->GetLayerWeight(0)));
            EXPECT_FALSE(a->GetCurrentAnimatorStateInfo(0).IsName("Run"));
        }
    }
    EXPECT_EQ(network->server->spawns.at(id)->sceneObject()->GetComponent<NetworkAnimator>()->refusedUpdates,
              refused.size());
    // Good values from the same owner still go through.
    sender->SetAnimatorSpeed(1.5f);
    sender->SetAnimForServer(run, 0.0f, 0, 1.0f, speedBlock(0.75f));
    EXPECT_TRUE(Until([&] {
        return onServer->speed() == 1.5f && onOther->speed() == 1.5f && onServer->GetFloat("Speed") == 0.75f &&
               onOther->GetFloat("Speed") == 0.75f && onOther->GetCurrentAnimatorStateInfo(0).IsName("Run");
    }));
}
