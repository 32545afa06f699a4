// Network objects and behaviours without sockets: the state record with its owner and observer
// masks, once-per-frame serialization, sync intervals, sections and their length byte, plain
// sync vars, RPC routing reports and the lifecycle notifications.
#include <gtest/gtest.h>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include "Tests/Framework/FrameworkFixture.h"
#include "Tests/Net/Support/ObjectFixture.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

class Counter : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Counter, "ObjectTests.Counter")
    CORVANE_SYNC_VAR(std::int32_t, count, 0)
};

/// Writes `size` bytes; reads `size - shortBy` of them back.
class Blob : public NetworkBehaviour {
public:
    int size = 0;
    int shortBy = 0;
    void OnSerialize(NetworkWriter& writer, bool) override {
        for (int i = 0; i < size; ++i) writer.WriteByte(static_cast<std::uint8_t>(i));
    }
    void OnDeserialize(NetworkReader& reader, bool) override {
        for (int i = 0; i < size - shortBy; ++i) reader.ReadByte();
    }
};

class NetworkObjectTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        NetTest::Boot();
        Engine::Time::UseManualClock(true);
    }
    // In frames of at most 50 ms (the platform caps one frame's time).
    void Advance(double seconds) {
        for (; seconds > 1e-9; seconds -= 0.05) {
            Engine::Time::AdvanceManualClock(std::min(seconds, 0.05));
            Engine::FrameLoop::RunFrame();
        }
    }
};

}  // namespace

TEST_F(NetworkObjectTest, OnlyDueBehavioursAreInTheRecordAndClientDrivenOnesSkipTheOwner) {
    auto* go = ObjectTests::MakeNetworked<Counter, Counter, Counter>("Three");
    auto* object = go->GetComponent<NetworkObject>();
    ASSERT_EQ(object->entities.size(), 3u);
    auto counters = go->GetComponents<Counter>();
    EXPECT_EQ(counters[2]->serialId, 2);
    EXPECT_EQ(counters[2]->object, object);

    counters[1]->Networkcount(5);
    NetworkWriter owner, observer;
    object->ServerSerialize(false, owner, observer);
    // mask 0b010; the section: length 12, the sync var mask (8 bytes) and the value.
    const std::string record = "02 0C 01 00 00 00 00 00 00 00 05 00 00 00";
    EXPECT_EQ(NetTest::Hex(owner), record);
    EXPECT_EQ(NetTest::Hex(observer), record);

    counters[1]->syncDirection = SyncMode::ClientToServer;
    NetworkWriter owner2, observer2;
    object->ServerSerialize(false, owner2, observer2);
    EXPECT_EQ(owner2.position, 0);
    EXPECT_EQ(NetTest::Hex(observer2), record);

    // Nothing dirty: nothing written at all.
    counters[1]->ClearDirty();
    NetworkWriter owner3, observer3;
    object->ServerSerialize(false, owner3, observer3);
    EXPECT_EQ(owner3.position + observer3.position, 0);
}

TEST_F(NetworkObjectTest, OneSerializationPerFrameAndSyncIntervalsHoldChangesBack) {
    auto* go = ObjectTests::MakeNetworked<Counter>("One");
    auto* object = go->GetComponent<NetworkObject>();
    auto* counter = go->GetComponent<Counter>();
    counter->syncInterval = 0.5f;
    Advance(1.0);
    counter->ClearDirty();  // last sync now
    Advance(0.1);
    counter->Networkcount(1);
    EXPECT_EQ(object->ServerSerializeTick(10).observer.position, 0);
    EXPECT_EQ(counter->syncVarDirty, 1u);  // still dirty
    Advance(0.45);
    auto& state = object->ServerSerializeTick(11);
    EXPECT_GT(state.observer.position, 0);
    EXPECT_EQ(counter->syncVarDirty, 0u);
    const std::string first = NetTest::Hex(state.observer);
    // The same frame again: the cached writers, unchanged.
    EXPECT_EQ(NetTest::Hex(object->ServerSerializeTick(11).observer), first);
    EXPECT_EQ(object->ServerSerializeTick(12).observer.position, 0);

    // Interval 0: due in every tick in which it is dirty.
    counter->syncInterval = 0;
    counter->Networkcount(2);
    EXPECT_GT(object->ServerSerializeTick(13).observer.position, 0);
}

TEST_F(NetworkObjectTest, PlainSyncVarsChangeOnlyOnNewValues) {
    auto* go = ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("P");
    auto* player = go->GetComponent<ObjectTests::TestPlayer>();
    player->Networkscore(0);
    EXPECT_EQ(player->syncVarDirty, 0u);
    player->Networktitle("x");
    EXPECT_EQ(player->syncVarDirty, 2u);  // title is bit 1
    EXPECT_TRUE(player->hooks.empty());   // not a host

    // Full state and updates read back through the getter, which tells the hook.
    auto* copy = ObjectTests::MakeNetworked<ObjectTests::TestPlayer>("Q")->GetComponent<ObjectTests::TestPlayer>();
    NetworkWriter writer;
    player->Networkscore(9);
    player->SerializeSyncVars(writer, false);
    NetworkReader reader(writer.ToArraySegment());
    copy->DeserializeSyncVars(reader, false);
    EXPECT_EQ(copy->score, 9);
    EXPECT_EQ(copy->title, "x");
    EXPECT_EQ(copy->hooks, (std::vector<std::pair<int, int>>{{0, 9}}));
    EXPECT_EQ(reader.Residue(), 0);
}

TEST_F(NetworkObjectTest, SectionsCarryTheirLengthAndRealignAfterAMisread) {
    auto* go = ObjectTests::MakeNetworked<Blob>("Blob");
    auto* blob = go->GetComponent<Blob>();
    blob->size = 300;
    NetworkWriter writer;
    blob->Serialize(writer, true);
    writer.WriteByte(0xEE);           // whatever follows the section
    EXPECT_EQ(writer.data()[0], 44);  // 300 mod 256
    {
        NetworkReader reader(writer.ToArraySegment());
        EXPECT_TRUE(blob->Deserialize(reader, true));
        EXPECT_EQ(reader.ReadByte(), 0xEE);
    }
    blob->shortBy = 3;
    NetTest::LogRecorder log;
    NetworkReader reader(writer.ToArraySegment());
    EXPECT_FALSE(blob->Deserialize(reader, true));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "反序列化大小不匹配，请确保读取的数据量相同。读取字节：297 bytes 哈希对比：41/44");
    EXPECT_EQ(reader.ReadByte(), 0xEE);  // back at the section's end
}

TEST_F(NetworkObjectTest, RpcRoutingReportsAndLifecycleNotifications) {
    auto* go = ObjectTests::MakeNetworked<ObjectTests::TestPlayer, Counter>("Two");
    auto* object = go->GetComponent<NetworkObject>();
    object->objectId = 8;
    NetworkReader reader;
    {
        NetTest::LogRecorder log;
        object->InvokeRpcMessage(5, 1, RpcType::ServerRpc, reader, nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].message, "没有找到组件Id：[5] 网络Id：8");
    }
    {
        // A server RPC of the player sent to the counter's index fails the class check.
        NetTest::LogRecorder log;
        const std::uint16_t shout = NetworkRpc::IdOf("System.Void ObjectTests.TestPlayer::Shout(System.String)");
        object->InvokeRpcMessage(1, shout, RpcType::ServerRpc, reader, nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].message, "无法调用ServerRpc [" + std::to_string(shout) + "] 网络对象：Two 网络Id：8");
    }

    auto* player = go->GetComponent<ObjectTests::TestPlayer>();
    object->isOwner = true;
    object->OnNotifyAuthority();
    object->OnNotifyAuthority();
    EXPECT_EQ(player->startAuthority, 1);
    object->OnStartClient();
    object->OnStartClient();
    EXPECT_EQ(player->startClient, 1);
    object->OnStopClient();
    EXPECT_EQ(player->stopClient, 1);
    object->Reset();
    EXPECT_EQ(object->objectId, 0u);
    EXPECT_FALSE(object->isOwner);
    object->OnStopClient();  // not spawned any more: nothing
    EXPECT_EQ(player->stopClient, 1);
}

TEST_F(NetworkObjectTest, FortyOneBehavioursEachHaveTheirOwnBit) {
    auto* go = Engine::SceneObject::Create("Many");
    go->SetActive(false);
    go->AddComponent<NetworkObject>();
    for (int i = 0; i < 41; ++i) go->AddComponent<Counter>();
    go->SetActive(true);
    auto* object = go->GetComponent<NetworkObject>();
    ASSERT_EQ(object->entities.size(), 41u);
    static_cast<Counter*>(object->entities[40])->Networkcount(1);
    EXPECT_EQ(object->ServerDirtyMasks(false).second, std::uint64_t{1} << 40);
}
