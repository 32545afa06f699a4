// Objects that come and go over real loopback sessions, each case a way server and clients used
// to stop agreeing: calls overtaken by the destroy behind them, a restarted server whose old
// objects kept their ids, a throwing disconnect callback, copies left behind by despawns, a
// throwing client-RPC body, a stop from inside a handler, a transform whose last moving update
// was lost, a client setting a server-driven animator's speed, wrapped ids, ownership handed
// over, and transforms and scene objects as call arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>

#include "Apps/UdpTool/LossyRelay.h"
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/objects/NetworkAnimator.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/managers/SceneManager.h>
#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Reflection/Reflection.h>
#include "Tests/Framework/TestBundles.h"
#include "Tests/Net/Objects/ObjectChurn.h"
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"
#include "Tests/Platform/TempFolder.h"

using namespace Corvane::Net;
using ChurnTests::Probe;
using ObjectTests::TestClient;

namespace {

// Adds the probe template and lookup helpers to the object fixture. Server and clients live in one
// process, so the helpers tell copies apart by client manager or by a client's own spawn table,
// not by object name.
class ChurnTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The journal and both throw flags are static members of Probe, so without this reset a
        // test would inherit lines and failures from the one before it.
        Probe::journal.clear();
        Probe::throwOnOwnerChanged = false;
        Probe::throwOnMood = false;
        NetworkTemplates::Register("Probe", [] { return ObjectTests::MakeNetworked<Probe>("Probe"); });
    }

    /// A server-owned probe spawned for everyone.
    NetworkObject* SpawnProbe(NetworkClient* owner = nullptr) {
        // The asset id names the template registered in SetUp, from which clients build their
        // copies, so it has to be set before Spawn. A null owner leaves the probe with the server.
        // The returned pointer is raw: copy the id out of it before a call that destroys the
        // object.
        auto* go = ObjectTests::MakeNetworked<Probe>("Probe");
        auto* object = go->GetComponent<NetworkObject>();
        object->assetId = "Probe";
        network->server->Spawn(go, owner);
        return object;
    }
    // Waits until each client's table agrees with `has`, running the session meanwhile, and
    // returns false if that does not happen in time. Passing false turns it into a wait for the
    // removal to arrive everywhere.
    bool EveryoneHas(std::uint32_t id, bool has = true) {
        return Until([&] {
            return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
                return (c->manager->spawns.count(id) == 1) == has;
            });
        });
    }
    // Looks only in this client's table, so it gives the client's copy and not the server's
    // object, and null when the id is not spawned there.
    static Probe* ProbeOf(const TestClient& client, std::uint32_t id) {
        const auto found = client.manager->spawns.find(id);
        return found == client.manager->spawns.end() ? nullptr : found->second->sceneObject()->GetComponent<Probe>();
    }
    // Goes through the player the server holds for this client, so it is null until that player
    // exists. Tests wait for Own() first, because a null passed on to Spawn or SetOwner would mean
    // the server itself.
    NetworkClient* ConnectionOf(const TestClient& client) {
        NetworkObject* player = ServerPlayerOf(client);
        return player ? player->connection : nullptr;
    }
    /// Copies of probes this client holds, active or not.
    static int ProbeCopies(const TestClient& client) {
        int copies = 0;
        // Walks the network objects of the process and not the client's spawn table: a copy that
        // was dropped from the table but never destroyed is what this count is meant to show.
        for (NetworkObject* object : NetworkObject::All())
            if (object->clientManager() == client.manager.get() && object->sceneObject()->GetComponent<Probe>()) ++copies;
        return copies;
    }
};

}  // namespace

TEST_F(ChurnTest, ACallJustBeforeADespawnOrDestroyReachesEveryClientFirst) {
    StartServer();
    for (int i = 0; i < 2; ++i) Join();
    struct Case {
        const char* name;
        bool destroy;
    };
    // Both removals run in the same session, so the second round also starts from the state the
    // first one left.
    for (const Case c : {Case{"despawn", false}, Case{"destroy", true}}) {
        SCOPED_TRACE(c.name);
        NetworkObject* probe = SpawnProbe();
        // Taken before the removal, as the object is destroyed in one case and gives up its id in
        // the other.
        const std::uint32_t id = probe->objectId;
        ASSERT_TRUE(EveryoneHas(id));
        // "Play the effect, then remove": the call is queued for the next tick, the removal at once.
        probe->sceneObject()->GetComponent<Probe>()->Said(7);
        if (c.destroy) {
            network->server->Destroy(*probe);
        } else {
            // Despawn takes the object away from the clients but leaves the server's scene object
            // alive, unlike Destroy.
            network->server->Despawn(*probe);
        }
        ASSERT_TRUE(EveryoneHas(id, false));
        for (const auto& client : clients) {
            // The copies are gone by now, so the evidence is read from the static journal. Note
            // appends the object id to each line: for id 3 the lines sought are "said7 3" and
            // "stop 3".
            const auto lines = Probe::Of(client->manager.get());
            const auto said = std::find(lines.begin(), lines.end(), "said7 " + std::to_string(id));
            const auto stop = std::find(lines.begin(), lines.end(), "stop " + std::to_string(id));
            ASSERT_NE(said, lines.end()) << "the call was overtaken by the " << c.name;
            // Both iterators point into the same vector, so comparing them compares the order in
            // which the client saw the two events.
            EXPECT_LT(said, stop);
        }
    }
}

// The host's client works on the server's own objects instead of copies, so the pending call must
// reach it by a different path than the remote client, and still before the stop. Both are checked
// in one session.
TEST_F(ChurnTest, AHostsOwnClientHearsACallMadeJustBeforeADespawnOrDestroy) {
    Build();
    network->StartHost(true);
    auto& remote = Join();
    ASSERT_TRUE(Until([&] { return remote.ready(); }));
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "despawn");
        NetworkObject* probe = SpawnProbe();
        const std::uint32_t id = probe->objectId;
        // The call is made only once both sides hold the object; otherwise a missing journal line
        // could mean a late spawn and not a lost call.
        ASSERT_TRUE(Until([&] { return network->client->spawns.count(id) == 1 && remote.manager->spawns.count(id) == 1; }));
        probe->sceneObject()->GetComponent<Probe>()->Said(7);
        if (destroy) {
            network->server->Destroy(*probe);
        } else {
            network->server->Despawn(*probe);
        }
        ASSERT_TRUE(Until([&] { return remote.manager->spawns.count(id) == 0; }));
        // The host's client shares the server's objects; its copy is the one journalled under the
        // network manager's own client manager.
        for (const ClientManager* who : std::vector<const ClientManager*>{network->client, remote.manager.get()}) {
            const auto lines = Probe::Of(who);
            const auto said = std::find(lines.begin(), lines.end(), "said7 " + std::to_string(id));
            const auto stop = std::find(lines.begin(), lines.end(), "stop " + std::to_string(id));
            // The two managers run through the same checks, so the message says which of them
            // missed the call.
            ASSERT_NE(said, lines.end()) << (who == network->client ? "host" : "remote") << ": the call was overtaken";
            EXPECT_LT(said, stop);
        }
    }
}

TEST_F(ChurnTest, ARestartedServerNeverConfusesOldObjectsWithNewOnes) {
    // A scene object (its copy is placed for the client too) and a server-owned probe.
    auto* fixture = ObjectTests::MakeNetworked<Probe>("Fixture", 77);
    StartServer();
    NetworkObject* scenery = fixture->GetComponent<NetworkObject>();
    // The scene object is spawned when the server starts, before a player or probe exists, so it
    // takes the first id. The restart below relies on this: the same number is given out again in
    // the new run.
    ASSERT_EQ(scenery->objectId, 1u);
    NetworkObject* old = SpawnProbe();
    Join();
    ASSERT_TRUE(Until([&] { return clients[0]->Own() != nullptr; }));

    network->StopServer();
    // Every object the stopped server had forgets that run.
    for (NetworkObject* object : {scenery, old}) {
        // An id kept from the old run would be dangerous: the new run counts from 1 again, so a
        // later Destroy of the leftover object could hit whatever holds that number by then. Zero
        // marks an object that is not spawned.
        EXPECT_EQ(object->objectId, 0u);
        EXPECT_FALSE(object->isServer);
        EXPECT_EQ(object->connection, nullptr);
    }
    EXPECT_TRUE(network->server->spawns.empty());
    ASSERT_TRUE(Until([&] { return !clients[0]->manager->isActive(); }));
    // Drops the clients of the first run, so that the checks below see only the one that joins the
    // restarted server.
    clients.clear();

    network->StartServer();
    // The scene object is spawned again, under the first id of the new run.
    ASSERT_EQ(network->server->spawns.count(1), 1u);
    // The entry is the very same scene object, taken into the new run, and not a replacement built
    // for it.
    EXPECT_EQ(network->server->spawns.at(1), scenery);
    EXPECT_TRUE(scenery->isServer);
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    NetworkObject* player = ServerPlayerOf(client);
    ASSERT_NE(player, nullptr);
    // Remembered so that the checks after the clean-up can tell whether this entry was removed or
    // replaced by another object.
    const std::uint32_t playerId = player->objectId;

    // The game tidies up the leftover probe: the new player, whatever its id, is untouched.
    network->server->Destroy(*old);
    // Gives a wrongly sent destroy time to reach the client; checking at once would pass before
    // the message arrived.
    For(0.3);
    EXPECT_EQ(network->server->spawns.count(playerId), 1u);
    EXPECT_EQ(network->server->spawns.at(playerId), player);
    EXPECT_NE(client.Own(), nullptr) << "the client was told to destroy its own player";
    network->server->Despawn(*scenery);
    network->server->Despawn(*scenery);  // a second time: no longer its entry, nothing happens
    EXPECT_EQ(network->server->spawns.count(playerId), 1u);
}

TEST_F(ChurnTest, AThrowingDisconnectCallbackStillRemovesTheLeavingPlayer) {
    StartServer();
    auto& leaving = Join();
    auto& staying = Join();
    // Each client must know both players first, or the later check that the leaving player
    // vanished from the staying client could pass because it was never there.
    ASSERT_TRUE(Until([&] { return leaving.Own() && staying.Own() && staying.manager->spawns.size() == 2; }));
    const std::uint32_t id = leaving.Own()->objectId();
    // The callback throws in the middle of the server's disconnect handling. The removal of the
    // player must not depend on this callback returning normally.
    network->server->OnDisconnect.Add(Engine::Delegate<NetworkClient*>(
        this, [](NetworkClient*) { throw std::runtime_error("game callback failed"); }));

    NetTest::LogRecorder log;
    leaving.manager->StopClient();
    // One connection left is the staying client's. The server's own table must already be without
    // the player at that point, while the other client hears of it over the network and is waited
    // for.
    ASSERT_TRUE(Until([&] { return network->server->connections() == 1; }));
    EXPECT_EQ(network->server->spawns.count(id), 0u);
    ASSERT_TRUE(Until([&] { return staying.manager->spawns.count(id) == 0; }));
    // The exception is not swallowed silently: its text has to turn up in the log at exception
    // level.
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& l) {
        return l.type == Engine::LogLevel::Exception && l.message.find("game callback failed") != std::string::npos;
    }));
}

TEST_F(ChurnTest, DespawnAndRespawnCyclesLeaveOneCopyOnEachClient) {
    StartServer();
    for (int i = 0; i < 2; ++i) Join();
    NetworkObject* probe = SpawnProbe();
    ASSERT_TRUE(EveryoneHas(probe->objectId));
    for (int cycle = 0; cycle < 5; ++cycle) {
        // A respawn gives the object a new id, so the old one must be saved to wait for its
        // removal.
        const std::uint32_t before = probe->objectId;
        network->server->Despawn(*probe);
        ASSERT_TRUE(EveryoneHas(before, false));
        network->server->Spawn(probe->sceneObject(), nullptr);
        // Reusing the id at once would let clients mistake the new spawn for the object they were
        // just told to remove.
        ASSERT_NE(probe->objectId, before);
        ASSERT_TRUE(EveryoneHas(probe->objectId));
    }
    For(0.1);  // destroyed copies are freed at the end of a frame
    // The first spawn and five respawns make six copies per client if despawns leave theirs
    // behind; one is right. The spawn tables could not show this, as the stray copies would no
    // longer be listed there.
    for (const auto& client : clients) EXPECT_EQ(ProbeCopies(*client), 1);
}

TEST_F(ChurnTest, AThrowingClientRpcCostsOnlyThatCall) {
    StartServer();
    auto& client = Join();
    NetworkObject* probe = SpawnProbe();
    ASSERT_TRUE(EveryoneHas(probe->objectId));
    auto* body = probe->sceneObject()->GetComponent<Probe>();
    NetTest::LogRecorder log;
    body->Said(1);
    body->Boom(0);
    body->Said(2);  // the same block, after the throwing one
    // The last call's journal line is the signal to wait for: once it is there, the throwing call
    // in the middle has been handled as well.
    const std::string last = "said2 " + std::to_string(probe->objectId);
    ASSERT_TRUE(Until([&] {
        const auto lines = Probe::Of(client.manager.get());
        return std::find(lines.begin(), lines.end(), last) != lines.end();
    }));
    // A handler exception that escaped to the session could cost the connection, so both ends are
    // asked whether it still stands.
    EXPECT_TRUE(client.ready());
    EXPECT_EQ(network->server->connections(), 1u);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& l) {
        return l.type == Engine::LogLevel::Exception && l.message.find("boom") != std::string::npos;
    }));
}

TEST_F(ChurnTest, AClientStoppedFromInsideAHandlerHandlesNothingMoreOfItsBatch) {
    StartServer();
    auto& client = Join();
    NetworkObject* probe = SpawnProbe();
    ASSERT_TRUE(EveryoneHas(probe->objectId));
    // Counts disconnect callbacks: a stop made inside a handler must be reported once, not again
    // when the rest of the batch unwinds.
    int stops = 0;
    client.manager->OnDisconnect.Add(Engine::Delegate<>(this, [&] { ++stops; }));
    NetTest::LogRecorder log;
    // The call stops the client; the destroy behind it in the same batch finds no handler table.
    probe->sceneObject()->GetComponent<Probe>()->Leave(0);
    network->server->Destroy(*probe);
    ASSERT_TRUE(Until([&] { return !client.manager->isActive(); }));
    // Leaves time for a second callback or a late log line to show up before they are ruled out.
    For(0.2);
    EXPECT_EQ(stops, 1);
    // The text searched for is the log message for an unknown network message id. It would appear
    // if the destroy were still dispatched after the stop had cleared the handlers.
    for (const auto& line : log.lines) EXPECT_EQ(line.message.find("未知的网络消息Id"), std::string::npos) << line.message;
    // The stopped client starts again and gets a session like any other.
    client.Connect(ServerPort());
    EXPECT_TRUE(Until([&] { return client.ready() && client.Own() != nullptr; }));
    // The counter lives on this stack: the stop at tear-down must not reach it.
    client.manager->OnDisconnect.Clear();
}

TEST_F(ChurnTest, AServerStoppedFromInsideAHandlerStartsAgainCleanly) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    // The probe belongs to the client because Halt and Claim are server RPCs, and the owner is the
    // one whose calls the server takes.
    NetworkObject* probe = SpawnProbe(ConnectionOf(client));
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(probe->objectId) == 1; }));
    ProbeOf(client, probe->objectId)->Halt(0);
    ProbeOf(client, probe->objectId)->Claim(1);  // behind it in the same batch
    // The stop destroys the probe, so the raw pointer must not be used after it. The handle can
    // still be asked whether the object exists.
    const Engine::Handle<NetworkObject> held(probe);
    ASSERT_TRUE(Until([&] { return !network->server->isActive; }));
    // Destroyed objects are freed at the end of a frame, so the handle is read only after a few
    // have passed.
    For(0.1);
    EXPECT_FALSE(held) << "the stop destroys what the leaving client owned";
    ASSERT_TRUE(Until([&] { return !client.manager->isActive(); }));
    network->StartServer();
    client.Connect(ServerPort());
    ASSERT_TRUE(Until([&] { return client.ready() && client.Own() != nullptr; }));
    EXPECT_EQ(network->server->connections(), 1u);
}

TEST_F(ChurnTest, ATransformThatStopsEndsAtItsTruePoseOnEveryClientThroughALossyLink) {
    // Used for the server's object and, through the template, for the clients' copies, so both
    // sides have the same components and both sync rotation.
    const auto make = [] {
        auto* go = ObjectTests::MakeNetworked<NetworkTransform>("Mover");
        go->GetComponent<NetworkTransform>()->rotationSync = true;
        return go;
    };
    NetworkTemplates::Register("Mover", make);
    StartServer();
    // Half of all datagrams lost: each stop's last moving update is lost often enough.
    Corvane::UdpTool::RelaySetting setting;
    setting.targetPort = ServerPort();
    setting.lossPercent = 50;
    setting.roundTripMs = 20;
    // A fixed seed keeps the relay's random choices repeatable from run to run.
    setting.seed = 21;
    Corvane::UdpTool::LossyRelay relay(setting);
    std::string error;
    ASSERT_TRUE(relay.Start(error)) << error;

    auto* mover = make();
    mover->GetComponent<NetworkObject>()->assetId = "Mover";
    network->server->Spawn(mover, nullptr);
    const std::uint32_t id = mover->GetComponent<NetworkObject>()->objectId;
    auto& client = AddClient();
    // Connects to the relay and not to the server, which is why AddClient is used here instead of
    // Join.
    client.Connect(relay.Port());
    // The handshake and the spawn must get through the same 50 percent loss, so this wait is far
    // longer than usual.
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(id) == 1; }, 30.0));
    const Engine::Transform* copy = client.manager->spawns.at(id)->transform();

    for (int leg = 1; leg <= 6; ++leg) {
        SCOPED_TRACE(leg);
        // A few ticks of movement, then rest at a pose of its own.
        for (int step = 1; step <= 3; ++step) {
            // Each pose differs clearly from the one before: in leg 1 the steps end at x = 2.3,
            // 2.6 and 2.9 with z = 0.5, 1.0 and 1.5. A copy stuck one step short is 0.3 off in x
            // and 0.5 in z, a squared distance of 0.34 against the 1e-6 allowed below.
            mover->transform()->SetLocalPosition(Engine::Vector3(leg * 2.0f + step * 0.3f, -leg * 1.0f, 0.5f * step));
            mover->transform()->SetLocalRotation(Engine::Quaternion(Engine::Vector3(0.0f, 0.2f * leg + 0.05f * step, 0.0f)));
            For(0.04);
        }
        // Read back from the transform and not computed again, so that rounding in the setters
        // cannot cause a difference. Nothing moves the object after this, so reaching the pose
        // depends on what is sent once it rests.
        const Engine::Vector3 rest = mover->transform()->localPosition();
        const Engine::Quaternion turned = mover->transform()->localRotation();
        ASSERT_TRUE(Until(
            [&] {
                const Engine::Vector3 d = copy->localPosition() - rest;
                const Engine::Quaternion r = copy->localRotation();
                // A quaternion and its negative describe the same rotation, so the sign of the dot
                // product is dropped. For unit quaternions it is the cosine of half the angle
                // between them, and 0.99999 allows about 0.009 radians.
                const float dot = std::fabs(r.x * turned.x + r.y * turned.y + r.z * turned.z + r.w * turned.w);
                // The squared distance is compared, so 1e-6 stands for 0.001 units.
                return d.x * d.x + d.y * d.y + d.z * d.z < 1e-6f && dot > 0.99999f;
            },
            15.0))
            << "the copy stayed short of the resting pose";
    }
    relay.Stop();
    // Without any loss the legs would prove nothing, so the relay must have dropped datagrams.
    EXPECT_GT(relay.Stats().lost[1], 0u);
}

TEST_F(ChurnTest, AClientCannotSetTheSpeedOfAServerDrivenAnimator) {
    NetworkTemplates::Register("Runner", [] {
        auto* go = Engine::SceneObject::Create("Runner");
        go->SetActive(false);
        go->AddComponent<NetworkObject>();
        auto* animator = go->AddComponent<Engine::Animator>();
        animator->AddState("Idle", 1.0f, 0, true);
        go->AddComponent<NetworkAnimator>()->syncDirection = SyncMode::ServerToClient;
        go->SetActive(true);
        return go;
    });
    StartServer();
    // The client's own player is the animated object here. The client therefore owns it, which
    // shows that ownership alone does not allow driving a server-driven animator.
    network->player->GetComponent<NetworkObject>()->assetId = "Runner";
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.manager->spawns.size() == 1; }));
    // The Runner template has no TestPlayer, so the player is taken as the single entry of the
    // table, which the wait above guarantees.
    NetworkObject* own = client.manager->spawns.begin()->second.get();
    ASSERT_TRUE(own->isOwner);
    NetworkObject* onServer = network->server->spawns.at(own->objectId).get();
    auto* serverAnimator = onServer->sceneObject()->GetComponent<Engine::Animator>();
    // The baseline is read before the call, so the test does not depend on which speed an animator
    // starts with.
    const float speed = serverAnimator->speed();

    // The owner sends the call itself (the physics step never would for a server-driven one).
    own->sceneObject()->GetComponent<NetworkAnimator>()->SetAnimatorSpeed(3.0f);
    own->sceneObject()->GetComponent<NetworkAnimator>()->SetAnimTriggerForServer(7);
    For(0.4);
    EXPECT_EQ(serverAnimator->speed(), speed);
    // The value kept by the network animator is checked beside the animator's own, as it could
    // carry the refused speed further even if the server's animator ignored it.
    EXPECT_NE(onServer->sceneObject()->GetComponent<NetworkAnimator>()->animaSpeed, 3.0f);
    // The sender must not see its refused speed come back from the server either.
    EXPECT_NE(own->sceneObject()->GetComponent<Engine::Animator>()->speed(), 3.0f);
}

TEST_F(ChurnTest, ObjectIdsWrapPastIdsStillInUse) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    const std::uint32_t playerId = client.Own()->objectId();
    NetworkObject* kept = SpawnProbe();
    // Moves the server's id counter to just below the top, so the next spawn takes UINT32_MAX and
    // the two after it have to wrap. They must skip 0, which means not spawned, and the low ids
    // that the player and the kept probe still hold.
    network->server->objectId = UINT32_MAX - 1;
    std::vector<NetworkObject*> late;
    for (int i = 0; i < 3; ++i) late.push_back(SpawnProbe());
    // Starts with the two ids in use; insert reports false in `second` when a late probe was given
    // one that is already in the set.
    std::set<std::uint32_t> ids{playerId, kept->objectId};
    for (NetworkObject* object : late) {
        EXPECT_NE(object->objectId, 0u);
        EXPECT_TRUE(ids.insert(object->objectId).second) << "id " << object->objectId << " handed out twice";
    }
    EXPECT_EQ(late[0]->objectId, UINT32_MAX);
    // The player, the kept probe and three late ones. A reused id would have overwritten an entry
    // and left fewer.
    EXPECT_EQ(network->server->spawns.size(), 5u);
    ASSERT_TRUE(Until([&] { return client.manager->spawns.size() == 5; }));
    for (const std::uint32_t id : ids) EXPECT_EQ(client.manager->spawns.count(id), 1u) << id;
}

TEST_F(ChurnTest, OwnershipMovesBetweenClientsAndBackToTheServer) {
    StartServer();
    auto& first = Join();
    auto& second = Join();
    // ConnectionOf works only once the server has a player for the client, so both must be there
    // before the probe gets its owner.
    ASSERT_TRUE(Until([&] { return first.Own() && second.Own(); }));
    NetworkObject* probe = SpawnProbe(ConnectionOf(first));
    const std::uint32_t id = probe->objectId;
    ASSERT_TRUE(EveryoneHas(id));
    ASSERT_TRUE(first.manager->spawns.at(id)->isOwner);
    ASSERT_FALSE(second.manager->spawns.at(id)->isOwner);

    network->server->SetOwner(*probe, ConnectionOf(second));
    EXPECT_EQ(probe->connection, ConnectionOf(second));
    EXPECT_EQ(probe->objectId, id);  // the same object, not a respawn
    // Both sides are waited for together: the new owner must have gained the object and the old
    // one must have let go of it.
    ASSERT_TRUE(Until([&] { return second.manager->spawns.at(id)->isOwner && !first.manager->spawns.at(id)->isOwner; }));
    EXPECT_EQ(ProbeOf(first, id)->stopAuthority, 1);
    EXPECT_EQ(ProbeOf(second, id)->startAuthority, 1);
    // The new owner's calls are taken, the old owner's refused.
    NetTest::LogRecorder log;
    // The permitted call comes first and the refused one second, with values that show in `claims`
    // which of them got through.
    ProbeOf(second, id)->Claim(2);
    ProbeOf(first, id)->Claim(1);
    auto* onServer = probe->sceneObject()->GetComponent<Probe>();
    ASSERT_TRUE(Until([&] { return !onServer->claims.empty(); }));
    // The first claim has arrived, but the refused one may still be on its way; this gives it time
    // to appear before it is ruled out.
    For(0.2);
    EXPECT_EQ(onServer->claims, std::vector<std::int32_t>{2});

    // A null connection hands the object back to the server, after which neither client may
    // consider itself the owner.
    network->server->SetOwner(*probe, nullptr);
    ASSERT_TRUE(Until([&] { return !second.manager->spawns.at(id)->isOwner; }));
    EXPECT_EQ(probe->connection, nullptr);
    EXPECT_FALSE(first.manager->spawns.at(id)->isOwner);
    // A late joiner hears of the current owner through its spawn.
    auto& late = Join();
    ASSERT_TRUE(Until([&] { return late.manager->spawns.count(id) == 1; }));
    EXPECT_FALSE(late.manager->spawns.at(id)->isOwner);
}

TEST_F(ChurnTest, AThrowingOwnerCallbackStillHandsTheObjectOverEverywhere) {
    StartServer();
    auto& first = Join();
    auto& second = Join();
    ASSERT_TRUE(Until([&] { return first.Own() && second.Own(); }));
    NetworkObject* probe = SpawnProbe(ConnectionOf(first));
    const std::uint32_t id = probe->objectId;
    ASSERT_TRUE(EveryoneHas(id));
    // Set only after the spawn has settled, so the first handover stays undisturbed. The flag is
    // static and everything shares one process, so the callback throws on the server's object and
    // on the clients' copies alike.
    Probe::throwOnOwnerChanged = true;

    NetTest::LogRecorder log;
    network->server->SetOwner(*probe, ConnectionOf(second));
    // The server's bookkeeping must be finished although its own owner callback threw during the
    // call above.
    EXPECT_EQ(probe->connection, ConnectionOf(second));
    ASSERT_TRUE(Until([&] { return second.manager->spawns.at(id)->isOwner && !first.manager->spawns.at(id)->isOwner; }));
    // The authority callbacks are separate from the throwing one and must still run once on each
    // side.
    EXPECT_EQ(ProbeOf(second, id)->startAuthority, 1);
    EXPECT_EQ(ProbeOf(first, id)->stopAuthority, 1);
    // The clients' own callbacks threw too: that costs neither of them its session.
    For(0.2);
    EXPECT_TRUE(first.ready());
    EXPECT_TRUE(second.ready());
    EXPECT_EQ(network->server->connections(), 2u);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& l) {
        return l.type == Engine::LogLevel::Exception && l.message.find("owner callback failed") != std::string::npos;
    }));
}

TEST_F(ChurnTest, AThrowingSyncHookCostsNeitherTheOtherValuesNorTheSession) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.ready(); }));
    NetworkObject* probe = SpawnProbe();
    const std::uint32_t id = probe->objectId;
    ASSERT_TRUE(EveryoneHas(id));
    // Switched on after the spawn, so the failure happens in a later state update and not while
    // the copy is being created.
    Probe::throwOnMood = true;

    NetTest::LogRecorder log;
    auto* onServer = probe->sceneObject()->GetComponent<Probe>();
    // The hooked value comes first in the update: the one after it must still be read.
    onServer->Networkmood(5);
    onServer->Networklevel(9);
    // The level can arrive only if the reader went on past the throwing hook at the right position
    // in the data.
    ASSERT_TRUE(Until([&] { return ProbeOf(client, id) && ProbeOf(client, id)->level == 9; }));
    // The value was stored although its hook failed, and the hook ran once: the update is not
    // applied a second time.
    EXPECT_EQ(ProbeOf(client, id)->mood, 5);
    EXPECT_EQ(ProbeOf(client, id)->moods, 1);
    For(0.2);
    EXPECT_TRUE(client.ready());
    EXPECT_EQ(network->server->connections(), 1u);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const auto& l) {
        return l.type == Engine::LogLevel::Exception && l.message.find("mood hook failed") != std::string::npos;
    }));
}

TEST_F(ChurnTest, ThrowingConnectionCallbacksLeaveTheBookkeepingDone) {
    StartServer();
    // Builds a callback that takes any arguments, so the same helper fits delegates with and
    // without a connection. Each gets its own text, which lets the log checks at the end tell
    // which callback threw.
    const auto fail = [](const char* what) { return [what](auto...) { throw std::runtime_error(what); }; };
    network->server->OnConnect.Add(Engine::Delegate<NetworkClient*>(this, fail("server connect failed")));
    network->server->OnSetReady.Add(Engine::Delegate<NetworkClient*>(this, fail("server ready failed")));
    auto& client = AddClient();
    // Added before Connect, so that the very first connection already runs into them.
    client.manager->OnConnect.Add(Engine::Delegate<>(this, fail("client connect failed")));
    client.manager->OnDisconnect.Add(Engine::Delegate<>(this, fail("client disconnect failed")));

    NetTest::LogRecorder log;
    client.Connect(ServerPort());
    // Connected, ready and holding its player although every callback on the way threw.
    ASSERT_TRUE(Until([&] { return client.ready() && client.Own() != nullptr; }));
    // Some more time for a session that got ready but would be dropped as a late result of one of
    // the exceptions.
    For(0.2);
    EXPECT_TRUE(client.ready());
    EXPECT_EQ(network->server->connections(), 1u);

    // A stop whose callback throws still stops: the next start gets ready again.
    EXPECT_NO_THROW(client.manager->StopClient());
    // The state and the spawn table are checked at once: the stop has to complete its clean-up
    // within the call, throwing callback or not.
    EXPECT_EQ(client.manager->state, ConnectState::Disconnected);
    EXPECT_TRUE(client.manager->spawns.empty());
    // The server must have let go of the first connection before the client returns, or the second
    // session could not be told from the first.
    ASSERT_TRUE(Until([&] { return network->server->connections() == 0; }));
    client.Connect(ServerPort());
    ASSERT_TRUE(Until([&] { return client.ready() && client.Own() != nullptr; }));
    // All four texts are needed, since a callback that was never called would make the rest of the
    // test meaningless.
    for (const char* what : {"server connect failed", "server ready failed", "client connect failed",
                             "client disconnect failed"})
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [what](const auto& l) {
            return l.type == Engine::LogLevel::Exception && l.message.find(what) != std::string::npos;
        })) << what;
}

TEST_F(ChurnTest, AHostHandsAnObjectToItsLocalClientAndToARemoteOne) {
    Build();
    // The model is kept inactive and serves only as the pattern for the players of this host.
    auto* model = Engine::SceneObject::Create("PlayerTemplate");
    model->SetActive(false);
    model->AddComponent<NetworkObject>()->assetId = "Player";
    network->player = model;
    network->StartHost(true);
    auto& remote = Join();
    // Two entries on the host's client are its own player and the remote one, so both sides are
    // complete before the ownership moves.
    ASSERT_TRUE(Until([&] { return remote.Own() != nullptr && network->client->spawns.size() == 2; }));
    NetworkObject* probe = SpawnProbe();
    const std::uint32_t id = probe->objectId;
    ASSERT_TRUE(Until([&] { return remote.manager->spawns.count(id) == 1 && network->client->spawns.count(id) == 1; }));
    // Host server and host client share this one component, so its counters show the authority
    // callbacks of the host's client.
    auto* shared = probe->sceneObject()->GetComponent<Probe>();

    // To the host's own client: the shared object is its own at once.
    network->server->SetOwner(*probe, network->server->clients.at(NetworkConst::HostId).get());
    // No wait is needed: there is no copy to inform, so the flag and the callback have to be in
    // place when SetOwner returns.
    EXPECT_TRUE(probe->isOwner);
    EXPECT_EQ(shared->startAuthority, 1);
    // To the remote client: the host lets go, the remote client takes it.
    network->server->SetOwner(*probe, ConnectionOf(remote));
    EXPECT_FALSE(probe->isOwner);
    EXPECT_EQ(shared->stopAuthority, 1);
    // The remote client learns of its ownership over the network, so unlike the host's side this
    // needs a wait.
    ASSERT_TRUE(Until([&] { return remote.manager->spawns.at(id)->isOwner; }));
    For(0.2);
    EXPECT_TRUE(remote.ready());
    EXPECT_TRUE(network->client->isReady);
}

TEST_F(ChurnTest, TransformsAndSceneObjectsTravelAsCallArguments) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    NetworkObject* probe = SpawnProbe();
    // The copy must exist before the call, as its counter and pointers are read directly below.
    ASSERT_TRUE(EveryoneHas(probe->objectId));
    NetworkObject* player = ServerPlayerOf(client);
    probe->sceneObject()->GetComponent<Probe>()->Point(player->transform(), player->sceneObject());
    Probe* copy = ProbeOf(client, probe->objectId);
    // The RPC body stores both pointers before it raises the counter, so a count of 1 means they
    // are ready to be read.
    ASSERT_TRUE(Until([&] { return copy->pointed == 1; }));
    // Resolved by the player's id (in this one process the lookup finds the server's table first,
    // so it is the server's object; a client of its own process finds its own copy).
    ASSERT_NE(copy->pointedTransform, nullptr);
    ASSERT_NE(copy->pointedObject, nullptr);
    EXPECT_EQ(copy->pointedTransform->sceneObject()->GetComponent<NetworkObject>()->objectId, player->objectId);
    EXPECT_EQ(copy->pointedObject->GetComponent<NetworkObject>()->objectId, player->objectId);
    probe->sceneObject()->GetComponent<Probe>()->Point(nullptr, nullptr);
    // The first call left both pointers set, so finding null after the second one shows that the
    // nulls were transmitted and not merely the initial values.
    ASSERT_TRUE(Until([&] { return copy->pointed == 2; }));
    EXPECT_EQ(copy->pointedTransform, nullptr);
    EXPECT_EQ(copy->pointedObject, nullptr);
    EXPECT_TRUE(client.ready());
}

// Templates the client loads through the asset manager (not registered in code): the load takes
// frames, and what arrives for the object meanwhile must neither be lost nor outlive a destroy.
ENGINE_TYPE("NetTests", ChurnTests::Probe, Engine::Behaviour);

namespace {

// Here the client has to load the Crate template from bundles written for the test, which opens a
// gap between the arrival of a spawn message and the existence of its object.
class PendingSpawnTest : public ChurnTest {
protected:
    void SetUp() override {
        // Set before the base set-up runs: the bundles and folders must be in place first, and
        // this fixture then calls Boot itself further down.
        boot = false;
        ChurnTest::SetUp();
        // The components are given by type name, so Probe must be registered with the reflection
        // system, which ENGINE_TYPE above does. A crate needs both: the network object for its id
        // and the probe to receive values and calls.
        const std::string crate =
            R"({"name": "Crate", "components": [{"type": "Corvane.Net.NetworkObject"}, {"type": "ChurnTests.Probe"}]})";
        std::filesystem::create_directories(folder.path / "streaming" / "Linux");
        const std::string scene = R"({"objects": [{"name": "Floor"}]})";
        // Two scenes with the same content under different names give the seeded test a scene to
        // change to, whichever one is current.
        TestBundles::Write(folder.path / "streaming" / "Linux",
                           {{"prefabs", {{"Crate", Engine::AssetKind::Template, TestBundles::Bytes(crate)}}},
                            {"scenes",
                             {{"Arena", Engine::AssetKind::Scene, TestBundles::Bytes(scene)},
                              {"Arena2", Engine::AssetKind::Scene, TestBundles::Bytes(scene)}}}});
        Engine::Application::SetStreamingFolder((folder.path / "streaming").string());
        Engine::Application::SetPersistentFolder((folder.path / "persistent").string());
        manager = Corvane::FrameworkBoot::Boot();
        // Has to match the Linux folder the bundles were written to.
        Corvane::SettingManager::Instance()->platform = Corvane::AssetPlatform::Linux;
    }

    // The server builds its crate in code, but the asset id names a template that is not
    // registered, so clients have to load it. This makes the spawn slow on the client side only.
    NetworkObject* SpawnCrate() {
        auto* go = ObjectTests::MakeNetworked<Probe>("Crate");
        auto* object = go->GetComponent<NetworkObject>();
        object->assetId = "Prefabs/Crate";
        network->server->Spawn(go, nullptr);
        return object;
    }
    // The id sets let a test compare whole tables at once and so find missing and surplus objects
    // with one check.
    std::set<std::uint32_t> ServerIds() const {
        std::set<std::uint32_t> ids;
        for (const auto& [id, object] : network->server->spawns) ids.insert(id);
        return ids;
    }
    static std::set<std::uint32_t> Ids(const TestClient& client) {
        std::set<std::uint32_t> ids;
        for (const auto& [id, object] : client.manager->spawns) ids.insert(id);
        return ids;
    }

    TempFolder folder{"corvane-pending"};
};

}  // namespace

TEST_F(PendingSpawnTest, WhatArrivesDuringATemplateLoadWaitsForTheSpawnAndADestroyCancelsIt) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));

    // In one tick: a spawn whose state then changes and which gets a call, and a spawn destroyed
    // at once. The client has both spawn messages before either template has loaded.
    NetworkObject* kept = SpawnCrate();
    // Both the value and the call follow the spawn at once, so they reach the client while it has
    // no object to apply them to and must be held back until the load ends.
    kept->sceneObject()->GetComponent<Probe>()->Networklevel(5);
    kept->sceneObject()->GetComponent<Probe>()->Said(3);
    NetworkObject* gone = SpawnCrate();
    // The id is needed after the object is destroyed, when it can no longer be read from it.
    const std::uint32_t goneId = gone->objectId;
    network->server->Destroy(*gone);

    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(kept->objectId) == 1; }));
    Probe* copy = ProbeOf(client, kept->objectId);
    EXPECT_EQ(copy->level, 5) << "the state update that came during the load was lost";
    const auto lines = Probe::Of(client.manager.get());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "said3 " + std::to_string(kept->objectId)), lines.end());
    // Long enough for the cancelled crate's load to finish as well; only then would an object that
    // should not exist appear.
    For(0.5);
    EXPECT_EQ(client.manager->spawns.count(goneId), 0u);
    // Counted over the process's objects, so a late copy shows even if it never entered the spawn
    // table.
    EXPECT_EQ(ProbeCopies(client), 1) << "a destroyed object appeared once its template had loaded";
    // An entry left here would keep a finished or cancelled load waiting for ever.
    EXPECT_TRUE(client.manager->pending.empty());
}

TEST_F(PendingSpawnTest, ALoadThatEndsAfterAReconnectDoesNotPutTheOldSessionsObjectIntoTheNewOne) {
    StartServer();
    auto& client = Join();
    ASSERT_TRUE(Until([&] { return client.Own() != nullptr; }));
    NetworkObject* crate = SpawnCrate();
    // The spawn message has arrived but the load has not ended: the client must be stopped exactly
    // in this state for the test to mean anything.
    ASSERT_TRUE(Until([&] { return client.manager->pending.count(crate->objectId) == 1; }));
    // The client reconnects while the template loads; the object goes before it is ready again.
    client.manager->StopClient();
    client.Connect(ServerPort());
    // The destroy is meant for a session in which the client is not ready yet, so the client gets
    // no message for it. The old load must be dropped because its session ended, not because a
    // destroy cancelled it.
    network->server->Destroy(*crate);
    ASSERT_TRUE(Until([&] { return client.ready() && client.Own() != nullptr; }));
    // A crate the new session does know of loads and lands as usual.
    NetworkObject* next = SpawnCrate();
    // The same template loads for the new session, so once this crate has landed, the old request
    // had its chance to deliver too.
    ASSERT_TRUE(Until([&] { return client.manager->spawns.count(next->objectId) == 1; }));
    For(0.5);
    // Equal sets rule out both the old crate and a missing new one; the copy count below also
    // catches one that exists outside the table.
    EXPECT_EQ(Ids(client), ServerIds());
    EXPECT_EQ(ProbeCopies(client), 1);
}

namespace {

// A server and three clients over the lossy relay, driven by a seeded sequence of spawns (from
// code and from bundles), despawns, respawns, ownership changes, state changes, calls followed at
// once by a destroy, scene changes and server restarts, with a few frames between steps so that
// messages cross in flight. At the end every client holds exactly the server's objects with the
// same values and the same owner.
class SeededChurnTest : public PendingSpawnTest {
protected:
    using Handle = Engine::Handle<NetworkObject>;

    // A new relay is built for each run of the server and reads the port at that moment, so the
    // server must be started first. The function returns void because gtest's ASSERT macros need
    // that.
    void StartRelay() {
        Corvane::UdpTool::RelaySetting setting;
        setting.targetPort = ServerPort();
        setting.lossPercent = 10;
        setting.roundTripMs = 30;
        setting.jitterMs = 5;
        // The restart count shifts the seed, 77 for the first run and 78 for the next, so each run
        // meets a different but repeatable pattern of loss.
        setting.seed = 77 + restarts;
        relay = std::make_unique<Corvane::UdpTool::LossyRelay>(setting);
        std::string error;
        ASSERT_TRUE(relay->Start(error)) << error;
    }
    void ConnectAll() {
        // Clients that are still active are left alone, so this serves the first start and
        // restarts alike.
        for (auto& client : clients)
            if (!client->manager->isActive()) client->Connect(relay->Port());
        ASSERT_TRUE(Until([&] { return AllSettled(); }, 30.0)) << "clients did not get ready with a player";
    }
    // Ready alone is not enough: a client may still be loading a scene, or may not hold its player
    // yet, and then the server connection cannot be found through it.
    bool AllSettled() {
        return std::all_of(clients.begin(), clients.end(), [&](const auto& c) {
            return c->ready() && !c->manager->isLoadScene && ConnectionOf(*c) != nullptr;
        });
    }
    /// The server connection of `client`, found through the player it owns.
    NetworkClient* ConnectionOf(const TestClient& client) {
        // A client can own probes as well, so the TestPlayer component is what identifies its
        // player. This hides the base version and starts from the client's table, so the result is
        // non-null only when both sides know the player.
        for (const auto& [id, object] : client.manager->spawns)
            if (object->isOwner && object->sceneObject()->GetComponent<ObjectTests::TestPlayer>()) {
                // The client may briefly hold an id the server has already dropped, during a scene
                // change for example, so the lookup must allow for a miss.
                const auto found = network->server->spawns.find(id);
                return found == network->server->spawns.end() ? nullptr : found->second->connection;
            }
        return nullptr;
    }
    /// The first difference between a client's objects and the server's, or "".
    std::string Disagreement() {
        // Stops at the first difference and names client and object, so that a timeout tells what
        // was still wrong.
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const TestClient& client = *clients[i];
            const std::string who = "client " + std::to_string(i) + ": ";
            if (!client.ready()) return who + "not ready";
            NetworkClient* connection = ConnectionOf(client);
            if (!connection) return who + "no player";
            // The tables are compared in both directions: this pass finds objects the client
            // should have lost, the next one those it never got.
            for (const auto& [id, object] : client.manager->spawns)
                if (network->server->spawns.count(id) == 0) return who + "object " + std::to_string(id) + " too many";
            for (const auto& [id, object] : network->server->spawns) {
                const auto found = client.manager->spawns.find(id);
                if (found == client.manager->spawns.end()) return who + "object " + std::to_string(id) + " missing";
                NetworkObject& copy = *found->second;
                // Comparing two truth values catches both errors: an owner that was not told, and
                // a former owner that still believes it owns the object.
                if (copy.isOwner != (object->connection == connection)) return who + "owner of " + std::to_string(id);
                const Probe* truth = object->sceneObject()->GetComponent<Probe>();
                const Probe* seen = copy.sceneObject()->GetComponent<Probe>();
                // After this line both probes are present or both are null, so testing `truth`
                // alone is enough for the level check below.
                if ((truth == nullptr) != (seen == nullptr)) return who + "kind of " + std::to_string(id);
                if (truth && truth->level != seen->level) return who + "level of " + std::to_string(id);
                if (!copy.sceneObject()->selfActive()) return who + "inactive " + std::to_string(id);
            }
            int probes = 0;
            for (const auto& [id, object] : network->server->spawns)
                if (object->sceneObject()->GetComponent<Probe>()) ++probes;
            // The tables agree by now, so a different count means copies that exist on the client
            // without being listed in its table.
            if (ProbeCopies(client) != probes) return who + "stray probe copies";
        }
        return "";
    }
    std::vector<Handle> Live() {
        // Handles are returned because the objects may be destroyed while a step waits; a raw
        // pointer would dangle where a handle turns false.
        std::vector<Handle> live;
        for (const auto& [id, object] : network->server->spawns)
            if (object->sceneObject()->GetComponent<Probe>()) live.emplace_back(object);
        return live;
    }
    template <class T>
    T& Pick(std::vector<T>& from) {
        // The vector must not be empty: size() - 1 would wrap to the largest value. Callers test
        // for that first.
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    }
    NetworkClient* SomeOwner() {
        // With three clients the draw runs from -1 to 2, so about one object in four is given to
        // the server, which a null connection stands for.
        const int choice = std::uniform_int_distribution<int>(-1, static_cast<int>(clients.size()) - 1)(random);
        return choice < 0 ? nullptr : ConnectionOf(*clients[choice]);
    }

    // One generator with a fixed seed drives the choice of operation, the picks, the levels and
    // the pauses. A draw added or removed anywhere therefore changes the whole sequence after it.
    std::mt19937 random{20270102};
    std::unique_ptr<Corvane::UdpTool::LossyRelay> relay;
    std::vector<Handle> parked;  // despawned, or left from an earlier run of the server
    int restarts = 0;
};

}  // namespace

TEST_F(SeededChurnTest, EveryClientEndsWithTheServersObjectsAndValues) {
    StartServer();
    StartRelay();
    for (int i = 0; i < 3; ++i) AddClient();
    ConnectAll();

    // The order must match `weights`, because the distribution returns an index that is used as
    // the operation.
    enum Op { SpawnCode, SpawnBundle, Despawn, Respawn, Owner, Level, CallThenDestroy, SceneChange, Restart };
    // The weights add up to 27, so of 120 steps about 44 are spawns, 9 call and then destroy, and
    // 4 restart the server.
    const std::vector<int> weights{6, 4, 3, 3, 3, 4, 2, 1, 1};
    std::discrete_distribution<int> ops(weights.begin(), weights.end());
    int calls = 0, scenes = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<Handle> live = Live();
        switch (const int op = ops(random)) {
            case SpawnCode:
            case SpawnBundle: {
                auto* go = ObjectTests::MakeNetworked<Probe>(op == SpawnCode ? "Probe" : "Crate");
                go->GetComponent<NetworkObject>()->assetId = op == SpawnCode ? "Probe" : "Prefabs/Crate";
                // The level starts at 1, never at the default 0, so a copy that did not receive
                // its value with the spawn is noticed.
                go->GetComponent<Probe>()->Networklevel(std::uniform_int_distribution<int>(1, 99)(random));
                network->server->Spawn(go, SomeOwner());
                break;
            }
            case Despawn:
            {
                if (live.empty()) break;
                // One pick: the object parked is the one despawned, so that respawns do happen.
                Handle chosen = Pick(live);
                network->server->Despawn(*chosen);
                // The despawned object lives on without an id, and the handle kept here lets a
                // later Respawn find it.
                parked.push_back(chosen);
                break;
            }
            case Respawn: {
                // Drops handles whose object is gone and those that have an id again, since a
                // respawned object stays in the list until the next pass. The empty handle is
                // tested first, so it is never dereferenced.
                std::erase_if(parked, [](const Handle& h) { return !h || h->objectId != 0; });
                if (parked.empty()) break;
                Handle& chosen = Pick(parked);
                network->server->Spawn(chosen->sceneObject(), SomeOwner());
                break;
            }
            case Owner:
                if (!live.empty()) network->server->SetOwner(*Pick(live), SomeOwner());
                break;
            case Level:
                if (!live.empty())
                    Pick(live)->sceneObject()->GetComponent<Probe>()->Networklevel(
                        std::uniform_int_distribution<int>(1, 99)(random));
                break;
            case CallThenDestroy: {
                if (live.empty()) break;
                Handle target = Pick(live);
                // The wait below runs frames in which a scene change may destroy the target or
                // take its id, so the id is kept to recognise that.
                const std::uint32_t id = target->objectId;
                // Checked where every client settles with the object (a scene change under way may
                // take it first).
                const bool checked = Until(
                    [&] {
                        return AllSettled() && target && target->objectId == id &&
                               std::all_of(clients.begin(), clients.end(),
                                           [&](const auto& c) { return c->manager->spawns.count(id) == 1; });
                    },
                    10.0);
                // Repeated after the wait, which may have ended by timeout with the target already
                // gone.
                if (!target || target->objectId != id) break;
                target->sceneObject()->GetComponent<Probe>()->Said(step);
                network->server->Destroy(*target);
                // The destroy happens in either case, but the journal is judged only if each
                // client held the object. One that was still settling cannot be expected to have
                // heard the call.
                if (!checked) break;
                ASSERT_TRUE(Until(
                    [&] {
                        return std::none_of(clients.begin(), clients.end(),
                                            [&](const auto& c) { return c->manager->spawns.count(id) == 1; });
                    },
                    20.0));
                for (const auto& client : clients) {
                    const auto lines = Probe::Of(client->manager.get());
                    // The step number is the word sent, so step 37 with id 12 looks for "said37
                    // 12". That stays unique even when a restart gives out the id 12 again.
                    const auto said = std::find(lines.begin(), lines.end(),
                                                "said" + std::to_string(step) + " " + std::to_string(id));
                    ASSERT_NE(said, lines.end()) << "a call before a destroy was lost";
                    // Ids come again after a restart: the stop is the one after the call.
                    EXPECT_NE(std::find(said, lines.end(), "stop " + std::to_string(id)), lines.end());
                }
                ++calls;
                break;
            }
            case SceneChange:
                // The names alternate, Arena on even counts and Arena2 on odd ones, so each change
                // leads to a different scene than the one before.
                network->scene->LoadScene(scenes++ % 2 == 0 ? "Arena" : "Arena2");
                break;
            case Restart: {
                // The list was taken before the stop, which empties the server's table. Objects
                // that survive are left without an id and become candidates for Respawn; handles
                // of destroyed ones are cleared out there.
                for (Handle& object : live) parked.push_back(object);
                network->StopServer();
                for (auto& client : clients)
                    if (client->manager->isActive()) client->manager->StopClient();
                relay->Stop();
                // Raised before StartRelay, which derives its seed from it. The server comes up
                // before the relay, and the relay before the clients, because each needs the port
                // of the one before.
                ++restarts;
                network->StartServer();
                StartRelay();
                ConnectAll();
                break;
            }
        }
        const int frames = std::uniform_int_distribution<int>(1, 6)(random);
        // Only one to six frames pass between steps, so the next operation often starts while
        // messages of the last ones are still under way. Waiting for agreement here would remove
        // the overlap this test is about.
        for (int f = 0; f < frames; ++f) Step();
    }
    // The last steps settle: every client ready with a player, then in agreement with the server.
    ASSERT_TRUE(Until([&] { return AllSettled(); }, 30.0));
    // Holds the result of the latest comparison, so a failure reports the difference that remained
    // at the end of the wait.
    std::string last;
    const bool agreed = Until(
        [&] {
            last = Disagreement();
            return last.empty();
        },
        30.0);
    EXPECT_TRUE(agreed) << last;
    relay->Stop();
    std::printf("churn: %zu objects at the end, %d checked calls, %d scene changes, %d restarts\n",
                network->server->spawns.size(), calls, scenes, restarts);
    // Guards against a run in which no call followed by a destroy was ever judged, for instance
    // after a change to the seed or the weights.
    EXPECT_GT(calls, 0);
}
