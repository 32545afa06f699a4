#include <gtest/gtest.h>

#include <map>
#include <string>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkUtils.h>
#include <corvane/net/objects/ObjectCodecs.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;
using NetTest::Hex;

namespace {

// Each call starts with a fresh writer, so the hex text holds just the bytes that the given
// callable wrote.
template <class Write>
std::string Encode(Write write) {
    NetworkWriter writer;
    write(writer);
    return Hex(writer);
}

// A tiny world of network objects for the reference codecs.
struct World {
    // Holds plain pointers and owns nothing; the objects live on the test's stack.
    std::map<std::uint32_t, NetworkObject*> spawned;
    static World*& Current() {
        static World* world = nullptr;
        return world;
    }
    // The lambda captures nothing and finds the map through Current(). Keep one World alive at a
    // time: a second would take over Current(), and whichever died first would clear the lookup
    // for both.
    World() {
        Current() = this;
        NetworkUtils::SetLookup([](std::uint32_t id) -> NetworkObject* {
            auto it = Current()->spawned.find(id);
            return it == Current()->spawned.end() ? nullptr : it->second;
        });
    }
    ~World() { NetworkUtils::SetLookup(nullptr); }
};

// Two distinct empty types, so that a typed read can find a behaviour at the index and still
// reject it.
struct Health : NetworkBehaviour {};
struct Motion : NetworkBehaviour {};

TEST(References, NetworkObjectsAndBehaviours) {
    World world;
    NetworkObject object;
    object.objectId = 7;
    Health health;
    Motion motion;
    object.entities = {&health, &motion};
    health.object = motion.object = &object;
    // Matches motion's position in entities, so the byte 01 means the same behaviour when written
    // and when read.
    motion.serialId = 1;
    world.spawned[7] = &object;

    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkObject(w, &object); }), "07 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkObject(w, nullptr); }), "00 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkBehaviour(w, &motion); }), "07 00 00 00 01");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkBehaviour(w, nullptr); }), "00 00 00 00");

    {
        NetTest::LogRecorder log;
        NetworkObject unspawned;
        Health loose;
        loose.object = &unspawned;
        // An object without an id is written like null, but with a warning. The behaviour write
        // also stops after four zero bytes, with no index byte.
        EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkObject(w, &unspawned); }), "00 00 00 00");
        EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteNetworkBehaviour(w, &loose); }), "00 00 00 00");
        // ASSERT stops the test here if lines are missing, because the next checks index into the
        // list.
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].message, "NetworkObject 的Id为零。\n");
        EXPECT_EQ(log.lines[0].type, Engine::LogLevel::Warning);
    }

    const auto bytes =
        Bytes("07 00 00 00  07 00 00 00 01  07 00 00 00 00  09 00 00 00 01  07 00 00 00 05  00 00 00 00");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(ObjectCodecs::ReadNetworkObject(reader), &object);
    EXPECT_EQ(ObjectCodecs::ReadNetworkBehaviour(reader), &motion);
    EXPECT_EQ(ObjectCodecs::ReadNetworkBehaviour<Motion>(reader), nullptr);  // index 0 is a Health
    EXPECT_EQ(ObjectCodecs::ReadNetworkBehaviour(reader), nullptr);          // unknown object
    EXPECT_EQ(ObjectCodecs::ReadNetworkBehaviour(reader), nullptr);          // index beyond the object's behaviours
    EXPECT_EQ(ObjectCodecs::ReadNetworkBehaviour(reader), nullptr);
    // All 28 bytes are used (4 + 5 + 5 + 5 + 5 + 4): a failed lookup still consumes its index
    // byte, while a zero id has none. Otherwise later reads would start at the wrong offset.
    EXPECT_EQ(reader.Residue(), 0);

    const auto values = Bytes("00 00 00 00 07 00 00 00 01");
    NetworkReader valueReader{ArraySegment(values)};
    // The zero id takes four bytes and yields index 0 without reading one, which leaves five bytes
    // for the pair (7, 1).
    EXPECT_EQ(ObjectCodecs::ReadNetworkValue(valueReader), NetworkValue(0, 0));
    EXPECT_EQ(ObjectCodecs::ReadNetworkValue(valueReader), NetworkValue(7, 1));
}

// A scene-side type referenced through its network object, as the scene layer will declare it.
struct FakeTransform {
    NetworkObject* networkObject = nullptr;
    std::string name;
};

}  // namespace

// An explicit specialization must sit in a namespace enclosing Corvane::Net, so the unnamed
// namespace is closed above and reopened below.
template <>
struct Corvane::Net::SceneReference<FakeTransform> {
    static constexpr const char* Kind = "Transform";
    static constexpr bool IsTransform = true;
    static NetworkObject* NetworkObjectOf(const FakeTransform& t) { return t.networkObject; }
    // Ignores its argument and returns whatever the test put in Current(), so a null result for an
    // unknown id must come from the lookup.
    static FakeTransform* FromNetworkObject(NetworkObject&) { return Current(); }
    static std::string Describe(const FakeTransform& t) { return t.name; }
    static FakeTransform*& Current() {
        static FakeTransform* current = nullptr;
        return current;
    }
};

namespace {

TEST(References, SceneObjectsThroughTheirNetworkObject) {
    World world;
    NetworkObject object;
    object.objectId = 3;
    world.spawned[3] = &object;
    FakeTransform withObject{&object, "Player"};
    FakeTransform without{nullptr, "Rock"};
    SceneReference<FakeTransform>::Current() = &withObject;

    NetTest::LogRecorder log;
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteSceneReference(w, &withObject); }), "03 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteSceneReference<FakeTransform>(w, nullptr); }), "00 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { ObjectCodecs::WriteSceneReference(w, &without); }), "00 00 00 00");
    // One line for three writes: a null pointer is silent, and only an existing scene object
    // without a network object is reported, by Kind and Describe.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "Transform Rock 没有 NetworkObject 组件");

    ObjectCodecs::RegisterSceneReference<FakeTransform>();
    NetworkWriter writer;
    writer.Write<FakeTransform*>(&withObject);
    // Id 99 is not in spawned, so the second read gives null although Current() is set.
    writer.WriteUInt(99);
    NetworkReader reader{writer.ToArraySegment()};
    EXPECT_EQ(reader.Read<FakeTransform*>(), &withObject);
    EXPECT_EQ(reader.Read<FakeTransform*>(), nullptr);
}

}  // namespace
