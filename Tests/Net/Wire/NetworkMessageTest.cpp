/*
 * Pins down the wire format of messages and values: how a name becomes a 16-bit id, which bytes
 * the framework messages produce, and that what is written reads back equal. WriteMessage puts a
 * 2-byte id before the payload and ReadMessage takes it off again, while Write<T> and Read<T>
 * handle the payload alone through the codec slots for T. Nothing in the stream marks where a
 * message ends, so reads have to follow the writes in order and type. The slots are shared by the
 * whole process, and NetTest::Boot runs before the tests use them.
 */
#include <gtest/gtest.h>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/ObjectCodecs.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/TextureCodecs.h>
#include <corvane/net/wire/NetworkMessage.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;
using NetTest::Hex;

namespace {

// A game message declared the way game code does it.
struct ChatMessage : Message {
    // Each field listed here needs a codec for its type, in this case an integer, an optional
    // string and a vector, or registration refuses the message.
    CORVANE_NET_MESSAGE("MyGame.ChatMessage", sender, text, mentions)
    std::uint32_t sender = 0;
    std::optional<std::string> text;
    std::vector<std::uint32_t> mentions;
};

}  // namespace

// Stands at global scope, outside the anonymous namespace that holds the type.
CORVANE_NET_REGISTER_MESSAGE(ChatMessage);

namespace MyGame {
struct Wave : Corvane::Net::Message {
    CORVANE_NET_MESSAGE("MyGame.Wave", emote)
    std::uint8_t emote = 0;
};
}  // namespace MyGame

// Takes the qualified C++ name, but the id still comes from the string given inside the type, as
// the end of the round-trip test checks.
CORVANE_NET_REGISTER_MESSAGE(MyGame::Wave);

namespace {

// Hex of the payload alone, since Write<T> adds no id. Boot runs here so that the codec for T is
// in place whichever test calls first.
template <class T>
std::string Payload(const T& message) {
    NetTest::Boot();
    NetworkWriter writer;
    writer.Write<T>(message);
    return Hex(writer);
}

TEST(NetworkMessage, HashByName) {
    EXPECT_EQ(NetworkMessage::GetHashByName(""), 23u);
    // Starting from 23, each unit does hash * 31 + unit: 'a' gives 810, 'b' gives 25208 and 'c'
    // gives 781547.
    EXPECT_EQ(NetworkMessage::GetHashByName("abc"), 781547u);
    // An id keeps the low 16 bits: 781547 - 11 * 65536 = 60651.
    EXPECT_EQ(static_cast<std::uint16_t>(NetworkMessage::GetHashByName("abc")), 60651);
    // Over UTF-16 code units: the same text as UTF-8 and as UTF-16 hashes alike.
    EXPECT_EQ(NetworkMessage::GetHashByName("中文"), NetworkMessage::GetHashByName(u"中文"));
    // One character that takes 4 bytes in UTF-8 but a surrogate pair in UTF-16, so it has to be
    // hashed as the two units D83D and DE00.
    EXPECT_EQ(NetworkMessage::GetHashByName("\xF0\x9F\x98\x80"), NetworkMessage::GetHashByName(u"\U0001F600"));
    // One unit and not three UTF-8 bytes: 713 + 20013 = 20726.
    EXPECT_EQ(NetworkMessage::GetHashByName(u"中"), 23u * 31u + 0x4E2Du);
}

// Checks the ids against a second, plain implementation of the hash. A changed name or hash
// changes the id on the wire, and peers built with different ids would no longer recognise each
// other's messages.
TEST(NetworkMessage, IdsAreLowBitsOfTheFullNameHash) {
    struct Case {
        std::uint16_t id;
        const char* name;
    };
    const Case cases[] = {
        {NetworkMessage::Id<SnapshotMessage>, "Corvane.Net.SnapshotMessage"},
        {NetworkMessage::Id<SetReadyMessage>, "Corvane.Net.SetReadyMessage"},
        {NetworkMessage::Id<NotReadyMessage>, "Corvane.Net.NotReadyMessage"},
        {NetworkMessage::Id<SceneMessage>, "Corvane.Net.SceneMessage"},
        {NetworkMessage::Id<PingMessage>, "Corvane.Net.PingMessage"},
        {NetworkMessage::Id<PongMessage>, "Corvane.Net.PongMessage"},
        {NetworkMessage::Id<ServerRpcMessage>, "Corvane.Net.ServerRpcMessage"},
        {NetworkMessage::Id<ClientRpcMessage>, "Corvane.Net.ClientRpcMessage"},
        {NetworkMessage::Id<InvokeRpcMessage>, "Corvane.Net.InvokeRpcMessage"},
        {NetworkMessage::Id<SpawnMessage>, "Corvane.Net.SpawnMessage"},
        {NetworkMessage::Id<DespawnMessage>, "Corvane.Net.DespawnMessage"},
        {NetworkMessage::Id<DestroyMessage>, "Corvane.Net.DestroyMessage"},
        {NetworkMessage::Id<EntityMessage>, "Corvane.Net.EntityMessage"},
        {NetworkMessage::Id<NetworkDiscovery::ServerRequest>, "Corvane.Net.NetworkDiscovery+ServerRequest"},
        {NetworkMessage::Id<NetworkDiscovery::ServerResponse>, "Corvane.Net.NetworkDiscovery+ServerResponse"},
    };
    for (const auto& c : cases) {
        std::uint32_t hash = 23;
        // Hashing raw bytes matches hashing UTF-16 units here because these names are plain ASCII.
        // The '+' in the nested discovery types counts like any other character.
        for (const char* p = c.name; *p; ++p) hash = hash * 31u + static_cast<unsigned char>(*p);
        EXPECT_EQ(c.id, static_cast<std::uint16_t>(hash)) << c.name;
    }
}

// Compares payloads byte by byte, so a reordered or resized field fails here even when reader and
// writer still agree with each other. Numbers are little-endian. Strings start with a 2-byte
// length and segments with a 4-byte one, both holding the length plus 1: "Main" has 4 bytes and is
// sent with 5, while a default segment is sent as 0.
TEST(NetworkMessage, FrameworkLayouts) {
    // The segments below are views of this array, not copies, so it has to stay alive until the
    // payloads are built.
    const auto rpcArgs = Bytes("AA BB");
    SpawnMessage spawn;
    spawn.isOwner = true;
    spawn.objectId = 5;
    // Eight different byte values make a wrong byte order visible: the payload has 08 first and 01
    // last.
    spawn.sceneId = 0x0102030405060708ull;
    spawn.assetId = std::string("P");
    spawn.position = {1, 0, 0};
    // The 1 passed first here comes last in the payload, after three zero floats.
    spawn.rotation = Engine::Quaternion(1, 0, 0, 0);
    spawn.localScale = {1, 1, 1};
    spawn.segment = ArraySegment(rpcArgs);
    ServerRpcMessage serverRpc;
    serverRpc.objectId = 1;
    serverRpc.serialId = 2;
    serverRpc.methodHash = 0x0304;
    serverRpc.segment = ArraySegment(rpcArgs);
    // Fields left at their defaults are still sent: after the 4 bytes of objectId come 1, 2 and 4
    // zero bytes for serialId, methodHash and the segment length.
    ClientRpcMessage clientRpc;
    clientRpc.objectId = 1;
    NetworkDiscovery::ServerResponse response;
    // Nine characters, so the length prefix is 10, sent as 0A 00.
    response.uri = Uri("udp://h:1");
    response.serverId = -1;
    response.endPoint = "10.0.0.1:47777";  // never sent

    struct Case {
        std::string payload;
        std::string expected;
    };
    // The spawn row is the longest at 62 bytes: 1 for isOwner, 4 and 8 for objectId and sceneId, 2
    // + 1 for "P", then 12, 16 and 12 for position, rotation and scale, and 4 + 2 for the segment.
    const Case cases[] = {
        {Payload(SnapshotMessage{}), ""},
        {Payload(SetReadyMessage{}), ""},
        {Payload(NotReadyMessage{}), ""},
        {Payload(NetworkDiscovery::ServerRequest{}), ""},
        {Payload(SceneMessage("Main")), "05 00 4D 61 69 6E"},
        {Payload(PingMessage(1.0)), "00 00 00 00 00 00 F0 3F"},
        {Payload(PongMessage(-2.0)), "00 00 00 00 00 00 00 C0"},
        {Payload(serverRpc), "01 00 00 00 02 04 03 03 00 00 00 AA BB"},
        {Payload(clientRpc), "01 00 00 00 00 00 00 00 00 00 00"},
        {Payload(InvokeRpcMessage(ArraySegment(rpcArgs))), "03 00 00 00 AA BB"},
        {Payload(DespawnMessage(0x11223344)), "44 33 22 11"},
        {Payload(DestroyMessage(2)), "02 00 00 00"},
        {Payload(EntityMessage(9, ArraySegment())), "09 00 00 00 00 00 00 00"},
        {Payload(response), "0A 00 75 64 70 3A 2F 2F 68 3A 31 FF FF FF FF FF FF FF FF"},
        {Payload(spawn),
         "01 05 00 00 00 08 07 06 05 04 03 02 01 02 00 50 "
         "00 00 80 3F 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F "
         "00 00 80 3F 00 00 80 3F 00 00 80 3F "
         "03 00 00 00 AA BB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.payload, c.expected);
}

// Measures whole messages, so the 2 id bytes come on top of the payloads compared above.
TEST(NetworkMessage, WireSizes) {
    NetTest::Boot();
    NetworkWriter snapshot;
    NetworkMessage::WriteMessage(snapshot, SnapshotMessage{});
    // A message without fields is its id and nothing more.
    EXPECT_EQ(snapshot.position, 2);

    NetworkWriter spawn;
    SpawnMessage message;
    message.assetId = std::string();
    NetworkMessage::WriteMessage(spawn, message);
    // 2 for the id, 1 + 4 + 8 for isOwner, objectId and sceneId, 2 for the prefix of the empty
    // string, 12 + 16 + 12 for position, rotation and scale, and 4 for the empty segment.
    EXPECT_EQ(spawn.position, 61);

    NetworkWriter scene;
    NetworkMessage::WriteMessage(scene, SceneMessage("Main"));
    const std::uint16_t id = NetworkMessage::Id<SceneMessage>;
    // The id goes out low byte first, the order ReadMessage expects.
    EXPECT_EQ(scene.data()[0], id & 0xFF);
    EXPECT_EQ(scene.data()[1], id >> 8);
    // 2 id bytes, 2 for the length prefix and 4 characters.
    EXPECT_EQ(scene.position, 8);
}

TEST(NetworkMessage, ReadMessageReportsATruncatedId) {
    // One full id, low byte first, and half of a second one.
    const auto bytes = Bytes("34 12 56");
    NetworkReader reader{ArraySegment(bytes)};
    // Starts at a value that neither read gives back, so an untouched id would be noticed.
    std::uint16_t id = 99;
    EXPECT_TRUE(NetworkMessage::ReadMessage(reader, id));
    EXPECT_EQ(id, 0x1234);
    // A cut-off id is reported by the return value and not by an exception, unlike other short
    // reads. The id is cleared to 0 and the lone byte stays unread.
    EXPECT_FALSE(NetworkMessage::ReadMessage(reader, id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(reader.Residue(), 1);
}

// Puts the messages into one writer and reads them back through one reader. A codec that takes a
// byte too many or too few shifts everything behind it, so the next id fails to match, and the
// Residue check covers the last message.
TEST(NetworkMessage, EveryRegisteredMessageRoundTrips) {
    NetTest::Boot();
    const auto args = Bytes("01 02 03");
    SpawnMessage spawn;
    spawn.isOwner = true;
    spawn.objectId = 77;
    // Only bit 40 is set, so a value cut to 32 bits would come back as 0.
    spawn.sceneId = 1ull << 40;
    spawn.assetId = std::string("Prefabs/Player");
    spawn.position = {1, 2, 3};
    spawn.rotation = Engine::Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
    spawn.localScale = {2, 2, 2};
    spawn.segment = ArraySegment(args);
    ServerRpcMessage serverRpc;
    serverRpc.objectId = 3;
    serverRpc.serialId = 4;
    serverRpc.methodHash = 5;
    serverRpc.segment = ArraySegment(args);
    ClientRpcMessage clientRpc;
    clientRpc.objectId = 6;
    // Offset 1 and count 2, so only 02 and 03 may be sent and not the whole array.
    clientRpc.segment = ArraySegment(args.data(), 1, 2);
    NetworkDiscovery::ServerResponse response;
    response.uri = Uri("udp://192.168.0.2:20974");
    response.serverId = 123456789012345;
    ChatMessage chat;
    chat.sender = 8;
    // Two characters but six bytes in UTF-8, so a length that mixes up the two would show.
    chat.text = std::string("你好");
    chat.mentions = {1, 2};

    NetworkWriter writer;
    NetworkMessage::WriteMessage(writer, SnapshotMessage{});
    NetworkMessage::WriteMessage(writer, SetReadyMessage{});
    NetworkMessage::WriteMessage(writer, NotReadyMessage{});
    // A missing name has to come back as missing and not as an empty string.
    NetworkMessage::WriteMessage(writer, SceneMessage(std::nullopt));
    NetworkMessage::WriteMessage(writer, PingMessage(1.25));
    NetworkMessage::WriteMessage(writer, PongMessage(2.5));
    NetworkMessage::WriteMessage(writer, serverRpc);
    NetworkMessage::WriteMessage(writer, clientRpc);
    NetworkMessage::WriteMessage(writer, InvokeRpcMessage(ArraySegment(args)));
    NetworkMessage::WriteMessage(writer, spawn);
    NetworkMessage::WriteMessage(writer, DespawnMessage(10));
    NetworkMessage::WriteMessage(writer, DestroyMessage(11));
    NetworkMessage::WriteMessage(writer, EntityMessage(12, ArraySegment(args)));
    NetworkMessage::WriteMessage(writer, NetworkDiscovery::ServerRequest{});
    NetworkMessage::WriteMessage(writer, response);
    NetworkMessage::WriteMessage(writer, chat);

    // This is a view of the writer's buffer. Writing more while the reader is in use could grow
    // the buffer and free the bytes under it.
    NetworkReader reader{writer.ToArraySegment()};
    std::uint16_t id;
    // A failed ASSERT leaves only this lambda, so the test itself goes on with the next read.
    auto expectId = [&](std::uint16_t expected) {
        ASSERT_TRUE(NetworkMessage::ReadMessage(reader, id));
        EXPECT_EQ(id, expected);
    };
    // Compares contents, because the segments read back do not point at args. The four-iterator
    // form of std::equal also requires equal lengths.
    auto sameBytes = [](ArraySegment a, ArraySegment b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
    expectId(NetworkMessage::Id<SnapshotMessage>);
    // The payload is empty, so this consumes nothing and the next id follows directly.
    reader.Read<SnapshotMessage>();
    expectId(NetworkMessage::Id<SetReadyMessage>);
    reader.Read<SetReadyMessage>();
    expectId(NetworkMessage::Id<NotReadyMessage>);
    reader.Read<NotReadyMessage>();
    expectId(NetworkMessage::Id<SceneMessage>);
    EXPECT_EQ(reader.Read<SceneMessage>().sceneName, std::nullopt);
    expectId(NetworkMessage::Id<PingMessage>);
    EXPECT_EQ(reader.Read<PingMessage>().clientTime, 1.25);
    expectId(NetworkMessage::Id<PongMessage>);
    EXPECT_EQ(reader.Read<PongMessage>().clientTime, 2.5);
    expectId(NetworkMessage::Id<ServerRpcMessage>);
    const auto sr = reader.Read<ServerRpcMessage>();
    EXPECT_EQ(sr.objectId, 3u);
    EXPECT_EQ(sr.serialId, 4);
    EXPECT_EQ(sr.methodHash, 5);
    EXPECT_TRUE(sameBytes(sr.segment, ArraySegment(args)));
    expectId(NetworkMessage::Id<ClientRpcMessage>);
    const auto cr = reader.Read<ClientRpcMessage>();
    EXPECT_EQ(cr.objectId, 6u);
    EXPECT_TRUE(sameBytes(cr.segment, ArraySegment(args.data(), 1, 2)));
    expectId(NetworkMessage::Id<InvokeRpcMessage>);
    EXPECT_TRUE(sameBytes(reader.Read<InvokeRpcMessage>().segment, ArraySegment(args)));
    expectId(NetworkMessage::Id<SpawnMessage>);
    const auto sp = reader.Read<SpawnMessage>();
    EXPECT_TRUE(sp.isOwner);
    EXPECT_EQ(sp.objectId, 77u);
    EXPECT_EQ(sp.sceneId, 1ull << 40);
    EXPECT_EQ(sp.assetId, spawn.assetId);
    EXPECT_EQ(sp.position, spawn.position);
    EXPECT_EQ(sp.rotation, spawn.rotation);
    EXPECT_EQ(sp.localScale, spawn.localScale);
    EXPECT_TRUE(sameBytes(sp.segment, ArraySegment(args)));
    expectId(NetworkMessage::Id<DespawnMessage>);
    EXPECT_EQ(reader.Read<DespawnMessage>().objectId, 10u);
    expectId(NetworkMessage::Id<DestroyMessage>);
    EXPECT_EQ(reader.Read<DestroyMessage>().objectId, 11u);
    expectId(NetworkMessage::Id<EntityMessage>);
    const auto en = reader.Read<EntityMessage>();
    EXPECT_EQ(en.objectId, 12u);
    EXPECT_TRUE(sameBytes(en.segment, ArraySegment(args)));
    expectId(NetworkMessage::Id<NetworkDiscovery::ServerRequest>);
    reader.Read<NetworkDiscovery::ServerRequest>();
    expectId(NetworkMessage::Id<NetworkDiscovery::ServerResponse>);
    const auto re = reader.Read<NetworkDiscovery::ServerResponse>();
    EXPECT_EQ(re.uri, response.uri);
    EXPECT_EQ(re.serverId, response.serverId);
    // endPoint is not among the bytes sent, so it keeps its default after reading.
    EXPECT_EQ(re.endPoint, "");
    expectId(NetworkMessage::Id<ChatMessage>);
    const auto ch = reader.Read<ChatMessage>();
    EXPECT_EQ(ch.sender, 8u);
    EXPECT_EQ(ch.text, chat.text);
    EXPECT_EQ(ch.mentions, chat.mentions);
    EXPECT_EQ(reader.Residue(), 0);

    NetworkWriter wave;
    MyGame::Wave hello;
    hello.emote = 3;
    NetworkMessage::WriteMessage(wave, hello);
    // 2 id bytes plus the single byte of emote.
    EXPECT_EQ(wave.position, 3);
    NetworkReader waveReader{wave.ToArraySegment()};
    ASSERT_TRUE(NetworkMessage::ReadMessage(waveReader, id));
    // The id depends on the name string alone, so it can be worked out without the type.
    EXPECT_EQ(id, static_cast<std::uint16_t>(NetworkMessage::GetHashByName("MyGame.Wave")));
    EXPECT_EQ(waveReader.Read<MyGame::Wave>().emote, 3);
}

// Writes values of many kinds and reads them back in the same order. The explicit template
// argument picks the codec, so an optional, a plain value and a pointer each take their own path,
// even where the argument would convert to another type.
TEST(NetworkMessage, EveryRegisteredValueKindRoundTrips) {
    NetTest::Boot();
    NetworkWriter writer;
    const auto bytes = Bytes("09 08");
    writer.Write<std::uint8_t>(1);
    writer.Write<std::int8_t>(-1);
    writer.Write<char16_t>(u'中');
    writer.Write<bool>(true);
    writer.Write<std::int16_t>(-2);
    writer.Write<std::uint16_t>(2);
    writer.Write<std::int32_t>(-3);
    writer.Write<std::uint32_t>(3);
    writer.Write<std::int64_t>(-4);
    writer.Write<std::uint64_t>(4);
    writer.Write<float>(0.5f);
    writer.Write<double>(0.25);
    writer.Write<Decimal>(Decimal::FromInt64(-12));
    writer.Write<std::optional<std::string>>(std::string("x"));
    writer.Write<std::string>("y");
    writer.Write<ArraySegment>(ArraySegment(bytes));
    writer.Write<std::optional<std::vector<std::uint8_t>>>(std::nullopt);
    writer.Write<std::vector<std::uint8_t>>(bytes);
    writer.Write<Engine::Vector2>({1, 2});
    writer.Write<Engine::Vector3>({1, 2, 3});
    writer.Write<Engine::Vector4>({1, 2, 3, 4});
    writer.Write<std::optional<Engine::Vector3>>(Engine::Vector3(4, 5, 6));
    writer.Write<Engine::Vector2Int>({-1, 1});
    writer.Write<Engine::Vector3Int>({-1, 0, 1});
    writer.Write<Engine::Color>({0.1f, 0.2f, 0.3f, 0.4f});
    writer.Write<Engine::Color32>({9, 8, 7, 6});
    writer.Write<Engine::Quaternion>(Engine::Quaternion(1, 0, 0, 0));
    writer.Write<std::optional<Engine::Quaternion>>(std::nullopt);
    writer.Write<Engine::Rect>(Engine::Rect(1, 2, 3, 4));
    writer.Write<Engine::Plane>(Engine::Plane({0, 1, 0}, 5));
    writer.Write<Engine::Ray>(Engine::Ray({0, 0, 0}, {0, 0, 1}));
    writer.Write<Engine::Matrix4x4>(Engine::Matrix4x4(1.0f));
    writer.Write<Guid>(*Guid::Parse("00112233-4455-6677-8899-aabbccddeeff"));
    writer.Write<std::optional<Uri>>(Uri("http://example.org/"));
    writer.Write<DateTime>(DateTime::Make(2024, 2, 29, 13, 14, 15, 16));
    // Null references are ordinary input: they have to come back as null, with no object to look
    // up and no texture to build.
    writer.Write<NetworkObject*>(nullptr);
    writer.Write<NetworkBehaviour*>(nullptr);
    writer.Write<std::shared_ptr<Engine::Texture2D>>(nullptr);
    writer.Write<std::shared_ptr<Engine::Sprite>>(nullptr);

    NetworkReader reader{writer.ToArraySegment()};
    EXPECT_EQ(reader.Read<std::uint8_t>(), 1);
    EXPECT_EQ(reader.Read<std::int8_t>(), -1);
    EXPECT_EQ(reader.Read<char16_t>(), u'中');
    EXPECT_EQ(reader.Read<bool>(), true);
    EXPECT_EQ(reader.Read<std::int16_t>(), -2);
    EXPECT_EQ(reader.Read<std::uint16_t>(), 2);
    EXPECT_EQ(reader.Read<std::int32_t>(), -3);
    EXPECT_EQ(reader.Read<std::uint32_t>(), 3u);
    EXPECT_EQ(reader.Read<std::int64_t>(), -4);
    EXPECT_EQ(reader.Read<std::uint64_t>(), 4u);
    EXPECT_EQ(reader.Read<float>(), 0.5f);
    EXPECT_EQ(reader.Read<double>(), 0.25);
    EXPECT_EQ(reader.Read<Decimal>(), Decimal::FromInt64(-12));
    EXPECT_EQ(reader.Read<std::optional<std::string>>(), std::string("x"));
    EXPECT_EQ(reader.Read<std::string>(), "y");
    EXPECT_EQ(reader.Read<ArraySegment>().count, 2);
    EXPECT_EQ(reader.Read<std::optional<std::vector<std::uint8_t>>>(), std::nullopt);
    EXPECT_EQ(reader.Read<std::vector<std::uint8_t>>(), bytes);
    EXPECT_EQ(reader.Read<Engine::Vector2>(), Engine::Vector2(1, 2));
    EXPECT_EQ(reader.Read<Engine::Vector3>(), Engine::Vector3(1, 2, 3));
    EXPECT_EQ(reader.Read<Engine::Vector4>(), Engine::Vector4(1, 2, 3, 4));
    EXPECT_EQ(reader.Read<std::optional<Engine::Vector3>>(), Engine::Vector3(4, 5, 6));
    EXPECT_EQ(reader.Read<Engine::Vector2Int>(), Engine::Vector2Int(-1, 1));
    EXPECT_EQ(reader.Read<Engine::Vector3Int>(), Engine::Vector3Int(-1, 0, 1));
    // 0.1f has no exact binary form, so sending the channels in a coarser format would change
    // them. Color32, by contrast, holds small whole numbers.
    EXPECT_EQ(reader.Read<Engine::Color>(), (Engine::Color{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(reader.Read<Engine::Color32>(), (Engine::Color32{9, 8, 7, 6}));
    EXPECT_EQ(reader.Read<Engine::Quaternion>(), Engine::Quaternion(1, 0, 0, 0));
    EXPECT_EQ(reader.Read<std::optional<Engine::Quaternion>>(), std::nullopt);
    EXPECT_EQ(reader.Read<Engine::Rect>(), Engine::Rect(1, 2, 3, 4));
    EXPECT_EQ(reader.Read<Engine::Plane>(), Engine::Plane({0, 1, 0}, 5));
    EXPECT_EQ(reader.Read<Engine::Ray>(), Engine::Ray({0, 0, 0}, {0, 0, 1}));
    EXPECT_EQ(reader.Read<Engine::Matrix4x4>(), Engine::Matrix4x4(1.0f));
    EXPECT_EQ(reader.Read<Guid>().ToString(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(reader.Read<std::optional<Uri>>()->ToString(), "http://example.org/");
    EXPECT_EQ(reader.Read<DateTime>(), DateTime::Make(2024, 2, 29, 13, 14, 15, 16));
    EXPECT_EQ(reader.Read<NetworkObject*>(), nullptr);
    EXPECT_EQ(reader.Read<NetworkBehaviour*>(), nullptr);
    EXPECT_EQ(reader.Read<std::shared_ptr<Engine::Texture2D>>(), nullptr);
    EXPECT_EQ(reader.Read<std::shared_ptr<Engine::Sprite>>(), nullptr);
    // Together the reads took exactly as many bytes as the writes put in.
    EXPECT_EQ(reader.Residue(), 0);
}

// NetworkValue can be read but not written. Trying to write one logs an error and adds no bytes,
// so the stream stays usable for the write further down.
TEST(NetworkMessage, NetworkValueIsReadOnly) {
    NetTest::Boot();
    NetTest::LogRecorder log;
    NetworkWriter writer;
    writer.Write<NetworkValue>(NetworkValue(5, 1));
    EXPECT_EQ(writer.position, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "无法获取写入器。写入器类型：Corvane.Net.NetworkValue");

    // A behaviour reference written as a behaviour reads back as a NetworkValue.
    NetworkObject object;
    object.objectId = 5;
    NetworkBehaviour behaviour;
    behaviour.object = &object;
    behaviour.serialId = 1;
    // The refused write left the position at 0, so the stream holds this reference alone: object
    // id 5 and serial id 1, the pair that NetworkValue reads.
    writer.Write<NetworkBehaviour*>(&behaviour);
    NetworkReader reader{writer.ToArraySegment()};
    EXPECT_EQ(reader.Read<NetworkValue>(), NetworkValue(5, 1));
}

}  // namespace

namespace {

// Boot has already run the start-up once. If a second run filled the slots again, the game's own
// codec would be lost and the full ChatMessage payload would appear instead of 7E.
TEST(NetworkGenerator, StartUpRunsOnceAndKeepsGameReplacements) {
    NetTest::Boot();
    const auto original = Writer<ChatMessage>::write;
    // A single marker byte in place of the payload shows which codec ran.
    Writer<ChatMessage>::write = [](NetworkWriter& writer, const ChatMessage&) { writer.WriteByte(0x7E); };
    NetworkGenerator::RuntimeInitializeOnLoad();  // a second start-up changes nothing
    NetworkWriter writer;
    writer.Write(ChatMessage{});
    EXPECT_EQ(Hex(writer), "7E");
    // The slot is static, so the original has to go back for other tests. The check above is an
    // EXPECT, which lets this line run even when that check fails.
    Writer<ChatMessage>::write = original;
    EXPECT_NE(Writer<SpawnMessage>::write, nullptr);
    EXPECT_NE(Reader<NetworkValue>::read, nullptr);
    // Start-up leaves this slot empty on purpose of the read-only rule: the reader above exists,
    // the writer does not.
    EXPECT_EQ(Writer<NetworkValue>::write, nullptr);
}

}  // namespace
