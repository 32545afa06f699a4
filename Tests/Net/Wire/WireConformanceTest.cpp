// Byte-exact checks of what peers depend on: message ids, message layouts, value encodings,
// batch framing and the error texts. The expected bytes are literals worked out from the
// format rules, not from this code, so that any peer built from the same rules interoperates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/Compression.h>
#include <corvane/net/wire/NetworkReaderPack.h>
#include <corvane/net/wire/NetworkWriterPack.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/net/wire/TextureCodecs.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;
using NetTest::Hex;
using SE = StreamExtensions;

namespace {

// A game message that nobody registered a codec for.
struct UnregisteredMessage : Message {
    // The name given here is the text that both log lines carry in the unregistered-message test
    // below, so renaming it means changing those two expected strings as well.
    CORVANE_NET_MESSAGE("MyGame.Unregistered", value)
    std::uint32_t value = 0;
};

// Runs a write against a fresh writer and returns the bytes as spaced hex. The tests compare text
// with text, so a failure prints both byte sequences side by side.
std::string Encoded(const std::function<void(NetworkWriter&)>& write) {
    NetworkWriter writer;
    write(writer);
    return Hex(writer);
}

// Boots the framework itself, because the layout test calls this helper straight from its case
// table. The result of WriteMessage is not looked at: a refused message leaves the writer empty,
// and the empty text then differs from the expected bytes, which begin with an id.
template <class T>
std::string WholeMessage(const T& message) {
    NetTest::Boot();
    NetworkWriter writer;
    NetworkMessage::WriteMessage(writer, message);
    return Hex(writer);
}

// With four iterators std::equal compares the lengths too, so a segment that is only a prefix of
// the expected bytes does not pass.
bool SameBytes(ArraySegment segment, const std::vector<std::uint8_t>& bytes) {
    return std::equal(segment.begin(), segment.end(), bytes.begin(), bytes.end());
}

// ---------------------------------------------------------------------------------------------
// Message ids

TEST(WireIds, FrameworkMessageIdsFromTheirFullNames) {
    // The full name is UTF-16 because the id hash runs over UTF-16 code units. For a nested type
    // the name joins outer and inner type with '+', as in the two discovery rows; a dot there
    // would give another id.
    struct Case {
        std::uint16_t id;
        std::u16string fullName;
        std::uint16_t expected;  // worked out by hand from the name
    };
    const Case cases[] = {
        {NetworkMessage::Id<SnapshotMessage>, u"Corvane.Net.SnapshotMessage", 35253},
        {NetworkMessage::Id<SetReadyMessage>, u"Corvane.Net.SetReadyMessage", 51832},
        {NetworkMessage::Id<NotReadyMessage>, u"Corvane.Net.NotReadyMessage", 38761},
        {NetworkMessage::Id<SceneMessage>, u"Corvane.Net.SceneMessage", 50953},
        {NetworkMessage::Id<PingMessage>, u"Corvane.Net.PingMessage", 55111},
        {NetworkMessage::Id<PongMessage>, u"Corvane.Net.PongMessage", 32257},
        {NetworkMessage::Id<ServerRpcMessage>, u"Corvane.Net.ServerRpcMessage", 27699},
        {NetworkMessage::Id<ClientRpcMessage>, u"Corvane.Net.ClientRpcMessage", 9915},
        {NetworkMessage::Id<InvokeRpcMessage>, u"Corvane.Net.InvokeRpcMessage", 17192},
        {NetworkMessage::Id<SpawnMessage>, u"Corvane.Net.SpawnMessage", 37178},
        {NetworkMessage::Id<DespawnMessage>, u"Corvane.Net.DespawnMessage", 20667},
        {NetworkMessage::Id<DestroyMessage>, u"Corvane.Net.DestroyMessage", 5211},
        {NetworkMessage::Id<EntityMessage>, u"Corvane.Net.EntityMessage", 1846},
        {NetworkMessage::Id<OwnerMessage>, u"Corvane.Net.OwnerMessage", 33538},
        {NetworkMessage::Id<NetworkDiscovery::ServerRequest>, u"Corvane.Net.NetworkDiscovery+ServerRequest", 4273},
        {NetworkMessage::Id<NetworkDiscovery::ServerResponse>, u"Corvane.Net.NetworkDiscovery+ServerResponse", 47711},
    };
    // Collects the ids from the compiled constants, not from the literals, so a collision shows in
    // the values that really go on the wire.
    std::set<std::uint16_t> distinct;
    for (const auto& c : cases) {
        // The hash starts at 23 and takes hash * 31 + unit for each code unit, wrapping at 32
        // bits; the id is its low 16 bits. For the one-letter name "A" that is 23 * 31 + 65 = 778.
        // Computing it again here checks the literal itself, so a mistyped expectation fails on
        // its own line instead of blaming the constant.
        std::uint32_t hash = 23;
        for (char16_t unit : c.fullName) hash = hash * 31u + unit;
        EXPECT_EQ(static_cast<std::uint16_t>(hash & 0xFFFFu), c.expected);
        EXPECT_EQ(c.id, c.expected);
        // GetHashByName gives the whole 32-bit hash. A caller that needs a message id has to cut
        // it down to the low 16 bits.
        EXPECT_EQ(NetworkMessage::GetHashByName(c.fullName), hash);
        distinct.insert(c.id);
    }
    // The managers key their handlers by id: two framework messages sharing one would shadow each other.
    EXPECT_EQ(distinct.size(), std::size(cases));
}

// The hash relies on unsigned arithmetic modulo 2^32. A signed or wider accumulator without a mask
// would agree on short names and drift apart on long ones.
TEST(WireIds, HashWrapsOn32BitsAndCountsUtf16Units) {
    // Long enough to wrap many times; the reference runs over 64 bits and masks.
    const std::u16string name = u"Corvane.Net.Some+Very.Long.Nested+TypeName.For.Wrapping";
    // The mask keeps the value below 2^32 before each step, so wide * 31 + unit stays below 2^37
    // and the 64-bit reference itself cannot overflow.
    std::uint64_t wide = 23;
    for (char16_t unit : name) wide = (wide * 31u + unit) & 0xFFFFFFFFu;
    EXPECT_EQ(NetworkMessage::GetHashByName(name), static_cast<std::uint32_t>(wide));
    // A character outside the basic plane is two code units (a surrogate pair), each hashed.
    EXPECT_EQ(NetworkMessage::GetHashByName(u"\U0001F600"), (23u * 31u + 0xD83Du) * 31u + 0xDE00u);
    // The narrow overload has to turn UTF-8 into code units before hashing. Here the two bytes
    // become one unit, giving 713 + 233 = 946; hashing the raw bytes would give (713 + 195) * 31 +
    // 169 = 28317, and the two overloads would disagree on the same name.
    EXPECT_EQ(NetworkMessage::GetHashByName("\xC3\xA9"), 23u * 31u + 0xE9u);  // é as UTF-8 text
}

// ---------------------------------------------------------------------------------------------
// Message layouts, id included

TEST(WireMessages, EveryFrameworkMessageWithItsIdIsByteExact) {
    // Segments are views, so these vectors must outlive the messages below that point into them.
    const auto args = Bytes("11 22 33");
    const auto invoke = Bytes("AA BB CC");
    const auto state = Bytes("F0 01");
    // An empty vector may have a null data pointer. A segment made from its span must still count
    // as present and goes out as 01 00 00 00, whereas a default ArraySegment goes out as 00 00 00
    // 00.
    const std::vector<std::uint8_t> none;

    // The field values have distinct bytes so that a swapped byte or field shows. Integers go low
    // byte first: 0x0A0B0C0D becomes 0D 0C 0B 0A. The segment's 32-bit prefix is its length plus
    // one, so three bytes are announced as 04 00 00 00.
    ServerRpcMessage serverRpc;
    serverRpc.objectId = 0x0A0B0C0D;
    serverRpc.serialId = 0x3F;
    serverRpc.methodHash = 0xBEEF;
    serverRpc.segment = ArraySegment(args);
    ClientRpcMessage clientRpc;
    clientRpc.objectId = 0x01020304;
    clientRpc.serialId = 5;
    clientRpc.methodHash = 0x0607;
    clientRpc.segment = ArraySegment(std::span<const std::uint8_t>(none));  // present but empty

    // The uri travels as text of 20 bytes, so its 16-bit prefix is 21, written 15 00.
    NetworkDiscovery::ServerResponse response;
    response.uri = Uri("udp://10.0.0.7:20974");
    response.serverId = 0x0102030405060708;
    // This field is set on purpose although the expected bytes end with serverId: the end point is
    // not part of the wire layout, and a codec that began to write it would fail here.
    response.endPoint = "192.168.0.9:47777";
    // Without a uri the text prefix is 00 00 and serverId follows at once. The negative id goes
    // out in two's complement, FE and then seven FF.
    NetworkDiscovery::ServerResponse anonymous;
    anonymous.serverId = -2;

    // Text is measured in bytes, so the one-character asset id takes three bytes and the prefix 04
    // 00. The quaternion's constructor takes w first while the wire order is x y z w: 0.5, -0.5,
    // 0.25, then 0.75.
    SpawnMessage spawn;
    spawn.isOwner = false;
    spawn.objectId = 0x11223344;
    spawn.sceneId = 0xA1A2A3A4A5A6A7A8ull;
    spawn.assetId = std::string("中");
    spawn.position = {0.25f, -3.0f, 100.0f};
    spawn.rotation = Engine::Quaternion(0.75f, 0.5f, -0.5f, 0.25f);  // w, x, y, z
    spawn.localScale = {2.0f, 3.0f, 4.0f};
    spawn.segment = ArraySegment();

    // The smallest spawn: empty asset id, no state.
    SpawnMessage bare;
    // The 61 bytes add up as id 2, owner flag 1, object id 4, scene id 8, text prefix 2, position
    // 12, rotation 16, scale 12 and segment prefix 4.
    bare.isOwner = true;
    bare.objectId = 1;
    bare.sceneId = 0;
    bare.assetId = std::string();
    bare.position = {0, 0, 0};
    bare.rotation = Engine::Quaternion(1, 0, 0, 0);
    bare.localScale = {1, 1, 1};
    bare.segment = ArraySegment();
    // Differs from the bare spawn just in the text prefix: 01 00 for an empty id, 00 00 for none.
    // Its row compares 50 characters of hex, which is 17 bytes (17 * 3 - 1) and ends right after
    // that prefix.
    SpawnMessage noAsset = bare;
    noAsset.assetId = std::nullopt;

    struct Case {
        std::string actual;
        std::string expected;
        const char* what;
    };
    // Two prefix rules run through these rows. Text has a 16-bit prefix and segments a 32-bit one,
    // both holding length plus one, with zero kept for "absent". The ten-letter scene name
    // therefore starts with 0B 00, an empty name is 01 00 and no name is 00 00. Messages without
    // fields are just their two id bytes.
    const Case cases[] = {
        {WholeMessage(SnapshotMessage{}), "B5 89", "snapshot"},
        {WholeMessage(SetReadyMessage{}), "78 CA", "set ready"},
        {WholeMessage(NotReadyMessage{}), "69 97", "not ready"},
        {WholeMessage(NetworkDiscovery::ServerRequest{}), "B1 10", "server request"},
        {WholeMessage(SceneMessage("LoginScene")), "09 C7 0B 00 4C 6F 67 69 6E 53 63 65 6E 65", "scene"},
        {WholeMessage(SceneMessage(std::string())), "09 C7 01 00", "scene, empty name"},
        {WholeMessage(SceneMessage(std::nullopt)), "09 C7 00 00", "scene, no name"},
        {WholeMessage(SceneMessage("登录")), "09 C7 07 00 E7 99 BB E5 BD 95", "scene, Chinese name"},
        {WholeMessage(PingMessage(1.5)), "47 D7 00 00 00 00 00 00 F8 3F", "ping"},
        {WholeMessage(PongMessage(-0.5)), "01 7E 00 00 00 00 00 00 E0 BF", "pong"},
        {WholeMessage(serverRpc), "33 6C 0D 0C 0B 0A 3F EF BE 04 00 00 00 11 22 33", "server rpc"},
        {WholeMessage(clientRpc), "BB 26 04 03 02 01 05 07 06 01 00 00 00", "client rpc"},
        {WholeMessage(InvokeRpcMessage(ArraySegment(invoke))), "28 43 04 00 00 00 AA BB CC", "invoke rpc"},
        {WholeMessage(InvokeRpcMessage(ArraySegment())), "28 43 00 00 00 00", "invoke rpc, no segment"},
        {WholeMessage(DespawnMessage(0xFFFFFFFEu)), "BB 50 FE FF FF FF", "despawn"},
        {WholeMessage(DestroyMessage(0x00010000u)), "5B 14 00 00 01 00", "destroy"},
        {WholeMessage(OwnerMessage(0x01020304u, true)), "02 83 04 03 02 01 01", "owner"},
        {WholeMessage(OwnerMessage(7, false)), "02 83 07 00 00 00 00", "owner, not the owner"},
        {WholeMessage(EntityMessage(300, ArraySegment(state))), "36 07 2C 01 00 00 03 00 00 00 F0 01", "entity"},
        {WholeMessage(EntityMessage(1, ArraySegment(std::span<const std::uint8_t>(none)))),
         "36 07 01 00 00 00 01 00 00 00", "entity, empty state"},
        {WholeMessage(response),
         "5F BA 15 00 75 64 70 3A 2F 2F 31 30 2E 30 2E 30 2E 37 3A 32 30 39 37 34 08 07 06 05 04 03 02 01",
         "server response"},
        {WholeMessage(anonymous), "5F BA 00 00 FE FF FF FF FF FF FF FF", "server response, no uri"},
        {WholeMessage(spawn),
         "3A 91 00 44 33 22 11 A8 A7 A6 A5 A4 A3 A2 A1 04 00 E4 B8 AD "
         "00 00 80 3E 00 00 40 C0 00 00 C8 42 "
         "00 00 00 3F 00 00 00 BF 00 00 80 3E 00 00 40 3F "
         "00 00 00 40 00 00 40 40 00 00 80 40 "
         "00 00 00 00",
         "spawn"},
        {WholeMessage(bare),
         "3A 91 01 01 00 00 00 00 00 00 00 00 00 00 00 01 00 "
         "00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F "
         "00 00 80 3F 00 00 80 3F 00 00 80 3F "
         "00 00 00 00",
         "spawn, bare (61 bytes)"},
        {WholeMessage(noAsset).substr(0, 50), "3A 91 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "spawn, no asset id"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
    // Counts the bytes on their own, so an edit that changes the expected text and the codec
    // together still has to face the stated size.
    EXPECT_EQ(Bytes(WholeMessage(bare)).size(), 61u);
}

// The buffers here begin at the first field, without the id: Read<T> decodes the body, and taking
// the id off is the separate step of NetworkMessage::ReadMessage. The bytes are written out as
// literals, so a reader and a writer that share the same mistake cannot hide it from each other.
TEST(WireMessages, FieldsAreReadFromPeerBytesInWireOrder) {
    NetTest::Boot();
    {
        // isOwner as 0x02: any non-zero byte is true.
        const auto bytes = Bytes(
            "02 44 33 22 11 A8 A7 A6 A5 A4 A3 A2 A1 04 00 E4 B8 AD "
            "00 00 80 3E 00 00 40 C0 00 00 C8 42 "
            "00 00 00 3F 00 00 00 BF 00 00 80 3E 00 00 40 3F "
            "00 00 00 40 00 00 40 40 00 00 80 40 "
            "03 00 00 00 F0 01");
        // The braces matter. With parentheses this line would declare a function taking an
        // ArraySegment named bytes, not a reader.
        NetworkReader reader{ArraySegment(bytes)};
        const auto spawn = reader.Read<SpawnMessage>();
        EXPECT_TRUE(spawn.isOwner);
        EXPECT_EQ(spawn.objectId, 0x11223344u);
        EXPECT_EQ(spawn.sceneId, 0xA1A2A3A4A5A6A7A8ull);
        EXPECT_EQ(spawn.assetId, std::string("中"));
        // Position, rotation and scale lie next to each other as plain floats, so reading them in
        // another order would still succeed; the distinct values are what exposes it.
        EXPECT_EQ(spawn.position, Engine::Vector3(0.25f, -3.0f, 100.0f));
        EXPECT_EQ(spawn.rotation, Engine::Quaternion(0.75f, 0.5f, -0.5f, 0.25f));
        EXPECT_EQ(spawn.localScale, Engine::Vector3(2.0f, 3.0f, 4.0f));
        EXPECT_TRUE(SameBytes(spawn.segment, Bytes("F0 01")));
        // Compares addresses, not contents. The segment is the last field and so starts two bytes
        // before the end of the array. Code that keeps it longer than the batch buffer lives has
        // to copy it first.
        EXPECT_EQ(spawn.segment.data(), bytes.data() + bytes.size() - 2);  // a view into the batch
        // Nothing may be left over. A field read too narrow leaves its values plausible, but it
        // shows up here as a residue.
        EXPECT_EQ(reader.Residue(), 0);
    }
    {
        // Two messages share one reader with no padding or length between them; the second begins
        // where the first one's segment ends. A wrong segment length in the first would shift all
        // fields of the second.
        const auto bytes = Bytes("0D 0C 0B 0A 3F EF BE 04 00 00 00 11 22 33  04 03 02 01 05 07 06 00 00 00 00");
        NetworkReader reader{ArraySegment(bytes)};
        const auto server = reader.Read<ServerRpcMessage>();
        EXPECT_EQ(server.objectId, 0x0A0B0C0Du);
        EXPECT_EQ(server.serialId, 0x3F);
        EXPECT_EQ(server.methodHash, 0xBEEF);
        EXPECT_TRUE(SameBytes(server.segment, Bytes("11 22 33")));
        const auto client = reader.Read<ClientRpcMessage>();
        EXPECT_EQ(client.objectId, 0x01020304u);
        EXPECT_EQ(client.serialId, 5);
        EXPECT_EQ(client.methodHash, 0x0607);
        // A zero prefix means absent, which is told by the null array; a count of zero alone would
        // not say so.
        EXPECT_EQ(client.segment.array, nullptr);  // absent
        EXPECT_EQ(reader.Residue(), 0);
    }
    {
        // Present-empty and absent segments stay distinguishable after the wire.
        const auto bytes = Bytes("01 00 00 00 01 00 00 00  02 00 00 00 00 00 00 00");
        NetworkReader reader{ArraySegment(bytes)};
        const auto empty = reader.Read<EntityMessage>();
        EXPECT_EQ(empty.objectId, 1u);
        // An empty but present segment must have a non-null array even though it has no bytes.
        // Callers that tell the two apart have to test the array, since the count is 0 for a
        // present empty segment.
        EXPECT_NE(empty.segment.array, nullptr);
        EXPECT_EQ(empty.segment.count, 0);
        const auto absent = reader.Read<EntityMessage>();
        EXPECT_EQ(absent.objectId, 2u);
        EXPECT_EQ(absent.segment.array, nullptr);
    }
    {
        // The second response checks that an absent uri takes just its two prefix bytes: if the
        // reader took more, serverId would not come out as -2.
        const auto bytes = Bytes(
            "15 00 75 64 70 3A 2F 2F 31 30 2E 30 2E 30 2E 37 3A 32 30 39 37 34 08 07 06 05 04 03 02 01 "
            "00 00 FE FF FF FF FF FF FF FF");
        NetworkReader reader{ArraySegment(bytes)};
        const auto response = reader.Read<NetworkDiscovery::ServerResponse>();
        // Stops the test here when the uri is absent, because the next line dereferences it.
        ASSERT_TRUE(response.uri.has_value());
        EXPECT_EQ(response.uri->ToString(), "udp://10.0.0.7:20974");
        EXPECT_EQ(response.serverId, 0x0102030405060708);
        const auto anonymous = reader.Read<NetworkDiscovery::ServerResponse>();
        EXPECT_FALSE(anonymous.uri.has_value());
        EXPECT_EQ(anonymous.serverId, -2);
        EXPECT_EQ(reader.Residue(), 0);
    }
    {
        // Three different message types in a row: a scene name of six bytes with prefix 7, an
        // eight-byte double and a four-byte id.
        const auto bytes = Bytes("07 00 E7 99 BB E5 BD 95 00 00 00 00 00 00 F8 3F FE FF FF FF");
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(reader.Read<SceneMessage>().sceneName, std::string("登录"));
        EXPECT_EQ(reader.Read<PongMessage>().clientTime, 1.5);
        EXPECT_EQ(reader.Read<DestroyMessage>().objectId, 0xFFFFFFFEu);
    }
}

// A bare id would reach the peer as a malformed message: nothing at all is written.
TEST(WireMessages, AnUnregisteredMessageWritesNothingAndLogs) {
    NetTest::Boot();
    NetTest::LogRecorder log;
    UnregisteredMessage message;
    // A non-zero payload, so that bytes written for the value could not pass for untouched memory.
    message.value = 9;
    NetworkWriter writer;
    EXPECT_FALSE(NetworkMessage::WriteMessage(writer, message));
    EXPECT_EQ(writer.position, 0);

    // These bytes would decode to 9. Getting 0 back, with the position still at the start, shows
    // that the reader returned a default message instead of guessing at a layout.
    const auto bytes = Bytes("09 00 00 00");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(reader.Read<UnregisteredMessage>().value, 0u);
    EXPECT_EQ(reader.position, 0);
    // One line for the refused write and one for the refused read, in that order. The ASSERT
    // guards the two indexed accesses below.
    ASSERT_EQ(log.lines.size(), 2u);
    // The texts are compared to the character and are not symmetrical: the reader's line ends in a
    // full stop after the type name, the writer's does not.
    EXPECT_EQ(log.lines[0].message, "无法获取写入器。写入器类型：MyGame.Unregistered");
    EXPECT_EQ(log.lines[1].message, "无法获取读取器。读取器类型：MyGame.Unregistered.");
    EXPECT_EQ(log.lines[1].type, Engine::LogLevel::Error);
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(WireText, NonAsciiTextCountsUtf8Bytes) {
    struct Case {
        std::string value;
        const char* bytes;
    };
    // The prefix is the number of UTF-8 bytes plus one: four Chinese characters of three bytes
    // each make 12, so it is 0D 00. The row with the NUL needs the constructor that takes a
    // length, because the one that takes just a pointer would stop at "a".
    const Case cases[] = {
        {"\xC3\xA9", "03 00 C3 A9"},                 // é: two bytes
        {"\xF0\x9F\x98\x80", "05 00 F0 9F 98 80"},   // a character beyond the basic plane: four bytes
        {std::string("a\0b", 3), "04 00 61 00 62"},  // an embedded NUL is data, not a terminator
        {"登录场景", "0D 00 E7 99 BB E5 BD 95 E5 9C BA E6 99 AF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { SE::WriteString(w, c.value); }), c.bytes);
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(SE::ReadString(reader), c.value);
        EXPECT_EQ(reader.Residue(), 0);
    }
}

// The limit follows from the prefix. It is 16 bits wide and holds length plus one, so the greatest
// length it can state is 65535 - 1 = 65534.
TEST(WireText, TheLimitIsOnBytesNotCharacters) {
    std::string atLimit;
    for (int i = 0; i < 21844; ++i) atLimit += "中";  // 65532 bytes
    atLimit += "ab";                                  // 65534
    NetworkWriter writer;
    // One byte goes in first so that the text does not begin at offset 0; its prefix is then at
    // offsets 1 and 2.
    writer.WriteByte(0x5A);
    SE::WriteString(writer, atLimit);
    EXPECT_EQ(writer.position, 1 + 2 + 65534);
    // 65534 + 1 = 0xFFFF, the highest value the prefix can take.
    EXPECT_EQ(writer.data()[1], 0xFF);
    EXPECT_EQ(writer.data()[2], 0xFF);
    NetworkReader reader{writer.ToArraySegment()};
    reader.ReadByte();
    EXPECT_EQ(SE::ReadString(reader), atLimit);

    struct Case {
        std::string value;
        const char* error;
    };
    // A limit counted in characters would let this text through with plenty of room.
    std::string oneOver;
    for (int i = 0; i < 21845; ++i) oneOver += "中";  // 65535 bytes in 21845 characters
    // If these lengths were not refused, the prefix would wrap: 65535 + 1 becomes 0 and reads as
    // an absent text, 65536 + 1 becomes 1 and reads as an empty one, and the text bytes would then
    // be taken for the next field.
    const Case cases[] = {
        {oneOver, "String value too long: 65535 > 65534"},
        {atLimit.substr(0, 65532) + "\xF0\x9F\x98\x80", "String value too long: 65536 > 65534"},
    };
    for (const auto& c : cases) {
        NetworkWriter refused;
        // The three bytes already in place show that the refusal comes before anything is written:
        // neither they nor the position may change.
        refused.WriteBytesInternal(Bytes("01 02 03").data(), 0, 3);
        try {
            SE::WriteString(refused, c.value);
            // ADD_FAILURE records the failure and goes on, so the position and content checks
            // below still run and the next case gets its turn.
            ADD_FAILURE() << c.error;
        } catch (const IndexOutOfRangeException& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(refused.position, 3);
        EXPECT_EQ(Hex(refused), "01 02 03");
        SE::WriteString(refused, "A");  // the writer is still usable where it was
        EXPECT_EQ(Hex(refused), "01 02 03 02 00 41");
    }
}

// ---------------------------------------------------------------------------------------------
// Arrays and lists

TEST(WireCollections, ElementsOfEveryWidthAndAbsentVersusEmpty) {
    NetTest::Boot();
    using Text = std::optional<std::string>;
    using Block = std::optional<std::vector<std::uint8_t>>;
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Collections use another prefix than text and byte blocks: a signed 32-bit plain count, with
    // 0 for empty and -1 (FF FF FF FF) for absent. Elements keep their own rules inside, so in the
    // first row "A" is 02 00 41, the absent text 00 00 and the empty one 01 00. A default span has
    // a null pointer but still counts as empty, not absent.
    const Case cases[] = {
        {Encoded([](NetworkWriter& w) {
             SE::WriteArray<Text>(w, std::optional<std::vector<Text>>({std::string("A"), std::nullopt, std::string()}));
         }),
         "03 00 00 00 02 00 41 00 00 01 00"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteList<Engine::Vector3>(w, std::vector<Engine::Vector3>{{1, 2, 3}});
         }),
         "01 00 00 00 00 00 80 3F 00 00 00 40 00 00 40 40"},
        {Encoded([](NetworkWriter& w) {
             // The byte block inside the array has its own 32-bit prefix of length plus one: 2 for
             // the single byte AA, then 0 for the absent block.
             SE::WriteArray<Block>(w, std::optional<std::vector<Block>>({Bytes("AA"), std::nullopt}));
         }),
         "02 00 00 00 02 00 00 00 AA 00 00 00 00"},
        {Encoded([](NetworkWriter& w) {
             // The vector type is spelled out so that the optional surely holds an empty vector;
             // bare braces can also stand for an optional that holds nothing.
             SE::WriteArray<std::int32_t>(w, std::optional<std::vector<std::int32_t>>(std::vector<std::int32_t>{}));
         }),
         "00 00 00 00"},
        {Encoded([](NetworkWriter& w) { SE::WriteList<std::uint64_t>(w, std::nullopt); }), "FF FF FF FF"},
        {Encoded([](NetworkWriter& w) { SE::WriteArraySegment<std::uint8_t>(w, std::span<const std::uint8_t>()); }),
         "00 00 00 00"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteArray<std::uint32_t>(w, std::optional<std::vector<std::uint32_t>>({0x01020304u, 5u}));
         }),
         "02 00 00 00 04 03 02 01 05 00 00 00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);

    // After the text array and the empty list come the counts -2 and -2147483648. The writer uses
    // -1 for absent, but the reader must accept these as well and take no element bytes after
    // them, or the last array would be read from the wrong place.
    const auto bytes = Bytes(
        "03 00 00 00 02 00 41 00 00 01 00  00 00 00 00  FE FF FF FF  00 00 00 80  02 00 00 00 04 03 02 01 05 00 00 00");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(SE::ReadArray<Text>(reader), (std::vector<Text>{std::string("A"), std::nullopt, std::string()}));
    const auto empty = SE::ReadList<std::int32_t>(reader);
    ASSERT_TRUE(empty.has_value());  // present, not absent
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(SE::ReadArray<std::int32_t>(reader), std::nullopt);  // any negative count is absent
    EXPECT_EQ(SE::ReadList<std::int32_t>(reader), std::nullopt);
    EXPECT_EQ(SE::ReadArray<std::uint32_t>(reader), (std::vector<std::uint32_t>{0x01020304u, 5u}));
    EXPECT_EQ(reader.Residue(), 0);
}

// ---------------------------------------------------------------------------------------------
// Dirty-mask integer

TEST(WireVarUInt, BoundariesNotCoveredElsewhere) {
    struct Case {
        std::uint64_t value;
        const char* bytes;
    };
    // The first byte selects the form. From 241 to 248 the value is 240 + 256 * (first - 241) +
    // second, so F8 00 is 240 + 256 * 7 = 2032. From 250 upwards it announces how many bytes
    // follow, three for 250 and one more for each step, low byte first: 67825 is 0x0108F1 and goes
    // out as FA F1 08 01.
    const Case cases[] = {
        {1, "01"},
        {495, "F1 FF"},  // 240 + 255: last value with first byte 241
        {496, "F2 00"},
        {2032, "F8 00"},
        {67825, "FA F1 08 01"},
        {(1ull << 40) - 1, "FC FF FF FF FF FF"},
        {(1ull << 48) - 1, "FD FF FF FF FF FF FF"},
        {(1ull << 56) - 1, "FE FF FF FF FF FF FF FF"},
    };
    for (const auto& c : cases) {
        // Encoding and decoding are each held against the literal, not just against each other, so
        // a shared mistake in both directions still fails.
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { Compression::CompressVarUInt(w, c.value); }), c.bytes) << c.value;
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(Compression::DecompressVarUInt(reader), c.value) << c.bytes;
        EXPECT_EQ(reader.Residue(), 0);
    }
}

TEST(WireVarUInt, DecodingFollowsTheRuleEvenForLongerThanNeededForms) {
    struct Case {
        const char* bytes;
        std::uint64_t value;
    };
    // First byte 249 means 2288 + 256 * second + third, with the high byte first, unlike the
    // longer forms: F9 00 05 is 2293 and F9 01 00 is 2544. The other rows pad small values with
    // zero bytes. The decoder accepts them and uses up the full length that the first byte
    // announces.
    const Case cases[] = {
        {"F1 00", 240},     {"F9 00 05", 2293},    {"F9 01 00", 2544},
        {"FA 05 00 00", 5}, {"FB 00 00 00 00", 0}, {"FF 05 00 00 00 00 00 00 00", 5},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(Compression::DecompressVarUInt(reader), c.value) << c.bytes;
        EXPECT_EQ(reader.Residue(), 0) << c.bytes;
    }
}

// ---------------------------------------------------------------------------------------------
// Engine math kinds: distinct values in every field, so that a field out of order shows

TEST(WireMath, EveryKindInFieldOrder) {
    NetTest::Boot();
    // The matrix is indexed column first. Filled by the row-wise formula, the first column holds
    // 1, 5, 9, 13, and these are the first four floats expected on the wire. A row-by-row codec
    // would start with 1, 2, 3, 4.
    Engine::Matrix4x4 matrix(0.0f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix[column][row] = static_cast<float>(row * 4 + column + 1);  // m<row><column>
    Engine::Plane plane;
    plane.normal = {2, 3, 4};  // as stored, not normalised on the way out
    plane.distance = -3;
    Engine::Ray ray;
    ray.origin = {1, 2, 3};
    ray.direction = {5, 6, 7};

    struct Case {
        std::string actual;
        const char* expected;
        const char* what;
    };
    // The quaternion (4, 1, 2, 3) has w = 4, so on the wire it gives the same bytes as the vector
    // (1, 2, 3, 4). The optional kinds put one presence byte, 01, in front of the same bytes.
    const Case cases[] = {
        {Encoded([](NetworkWriter& w) {
             SE::WriteVector2(w, {-0.5f, 0.25f});
         }),
         "00 00 00 BF 00 00 80 3E", "vector2"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteVector3(w, {5, 6, 7});
         }),
         "00 00 A0 40 00 00 C0 40 00 00 E0 40", "vector3"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteVector4(w, {1, 2, 3, 4});
         }),
         "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "vector4"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteVector2Int(w, {0x01020304, -2});
         }),
         "04 03 02 01 FE FF FF FF", "vector2int"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteVector3Int(w, {7, -8, 0x7FFFFFFF});
         }),
         "07 00 00 00 F8 FF FF FF FF FF FF 7F", "vector3int"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteColor(w, {0.25f, 0.5f, 0.75f, 1.0f});
         }),
         "00 00 80 3E 00 00 00 3F 00 00 40 3F 00 00 80 3F", "color"},
        {Encoded([](NetworkWriter& w) {
             SE::WriteColor32(w, {0x10, 0x20, 0x30, 0x40});
         }),
         "10 20 30 40", "color32"},
        {Encoded([](NetworkWriter& w) { SE::WriteQuaternion(w, Engine::Quaternion(4, 1, 2, 3)); }),
         "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "quaternion x y z w"},
        {Encoded([](NetworkWriter& w) { SE::WriteQuaternionNullable(w, Engine::Quaternion(4, 1, 2, 3)); }),
         "01 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "optional quaternion"},
        {Encoded([](NetworkWriter& w) { SE::WriteVector3Nullable(w, Engine::Vector3(5, 6, 7)); }),
         "01 00 00 A0 40 00 00 C0 40 00 00 E0 40", "optional vector3"},
        {Encoded([](NetworkWriter& w) { SE::WriteRect(w, Engine::Rect(-0.5f, 0.25f, 10, 100)); }),
         "00 00 00 BF 00 00 80 3E 00 00 20 41 00 00 C8 42", "rect"},
        {Encoded([&](NetworkWriter& w) { SE::WritePlane(w, plane); }),
         "00 00 00 40 00 00 40 40 00 00 80 40 00 00 40 C0", "plane"},
        {Encoded([&](NetworkWriter& w) { SE::WriteRay(w, ray); }),
         "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 A0 40 00 00 C0 40 00 00 E0 40", "ray"},
        {Encoded([&](NetworkWriter& w) { SE::WriteMatrix4x4(w, matrix); }),
         "00 00 80 3F 00 00 A0 40 00 00 10 41 00 00 50 41 00 00 00 40 00 00 C0 40 00 00 20 41 00 00 60 41 "
         "00 00 40 40 00 00 E0 40 00 00 30 41 00 00 70 41 00 00 80 40 00 00 00 41 00 00 40 41 00 00 80 41",
         "matrix, column by column"},
        // The slots used inside messages give the same bytes as the direct codecs.
        {Encoded([](NetworkWriter& w) { w.Write(Engine::Vector4(1, 2, 3, 4)); }),
         "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "vector4 slot"},
        {Encoded([](NetworkWriter& w) {
             w.Write(Engine::Color{0.25f, 0.5f, 0.75f, 1.0f});
         }),
         "00 00 80 3E 00 00 00 3F 00 00 40 3F 00 00 80 3F", "color slot"},
        {Encoded([&](NetworkWriter& w) { w.Write(matrix); }).substr(0, 47),
         "00 00 80 3F 00 00 A0 40 00 00 10 41 00 00 50 41", "matrix slot"},
        {Encoded([](NetworkWriter& w) { w.Write(std::optional<Engine::Quaternion>(Engine::Quaternion(4, 1, 2, 3))); }),
         "01 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "optional quaternion slot"},
    };
    // The matrix slot row compares 47 characters, which is 16 bytes or one column; the full matrix
    // is covered by the direct codec's row.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The values lie in one buffer and are read in that same order. A read that takes a wrong number
// of bytes therefore also spoils the ones after it, so the first failing line is the one to look
// at.
TEST(WireMath, PeerBytesReadIntoTheRightFields) {
    NetTest::Boot();
    const auto bytes = Bytes(
        // quaternion x=1 y=2 z=3 w=4
        "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40 "
        // matrix column by column, m<row><column> = row * 4 + column + 1
        "00 00 80 3F 00 00 A0 40 00 00 10 41 00 00 50 41 00 00 00 40 00 00 C0 40 00 00 20 41 00 00 60 41 "
        "00 00 40 40 00 00 E0 40 00 00 30 41 00 00 70 41 00 00 80 40 00 00 00 41 00 00 40 41 00 00 80 41 "
        // rect x=-0.5 y=0.25 width=10 height=100
        "00 00 00 BF 00 00 80 3E 00 00 20 41 00 00 C8 42 "
        // plane normal (0, 3, 4), distance -3: the normal comes back as (0, 0.6, 0.8)
        "00 00 00 00 00 00 40 40 00 00 80 40 00 00 40 C0 "
        // color32, then an optional vector3 and an optional quaternion whose presence bytes are 07 and FF
        "10 20 30 40 07 00 00 A0 40 00 00 C0 40 00 00 E0 40 "
        "FF 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(SE::ReadQuaternion(reader), Engine::Quaternion(4, 1, 2, 3));
    const Engine::Matrix4x4 matrix = SE::ReadMatrix4x4(reader);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(matrix[column][row], static_cast<float>(row * 4 + column + 1)) << row << column;
    EXPECT_EQ(SE::ReadRect(reader), Engine::Rect(-0.5f, 0.25f, 10, 100));
    // The normal is brought to unit length on reading: (0, 3, 4) has length 5 and becomes (0, 0.6,
    // 0.8). The distance is left alone, not divided by 5. Writing keeps the stored normal, so a
    // plane that is not normalised does not come back as it was sent.
    const Engine::Plane plane = SE::ReadPlane(reader);
    EXPECT_FLOAT_EQ(plane.normal.x, 0.0f);
    EXPECT_FLOAT_EQ(plane.normal.y, 0.6f);
    EXPECT_FLOAT_EQ(plane.normal.z, 0.8f);
    EXPECT_EQ(plane.distance, -3.0f);
    EXPECT_EQ(SE::ReadColor32(reader), (Engine::Color32{0x10, 0x20, 0x30, 0x40}));
    // The presence bytes here are 07 and FF. As with message flags, a non-zero byte counts as
    // true; comparing with 1 would drop the value and leave the reader on its first byte.
    EXPECT_EQ(SE::ReadVector3Nullable(reader), Engine::Vector3(5, 6, 7));
    EXPECT_EQ(SE::ReadQuaternionNullable(reader), Engine::Quaternion(4, 1, 2, 3));
    EXPECT_EQ(reader.Residue(), 0);
}

TEST(WireMath, SpriteIsItsTextureThenRectThenPivot) {
    NetTest::Boot();
    // Width and height differ, so swapping them shows. On the wire both are 16 bits wide, followed
    // by a 32-bit pixel count of 2 that is a plain count, not count plus one, and then four bytes
    // per pixel.
    auto texture = std::make_shared<Engine::Texture2D>(2, 1);
    texture->SetPixels32({{1, 2, 3, 4}, {5, 6, 7, 8}});
    const auto sprite = Engine::Sprite::Create(texture, Engine::Rect(0, 0, 2, 1), {0.5f, 0.5f});
    const char* wire =
        "02 00 01 00 02 00 00 00 01 02 03 04 05 06 07 08 "
        "00 00 00 00 00 00 00 00 00 00 00 40 00 00 80 3F "
        "00 00 00 3F 00 00 00 3F";
    EXPECT_EQ(Encoded([&](NetworkWriter& w) { SE::WriteSprite(w, sprite); }), wire);
    // The slot used inside messages must give the same bytes as the direct codec.
    EXPECT_EQ(Encoded([&](NetworkWriter& w) { w.Write(sprite); }), wire);
    const auto bytes = Bytes(wire);
    NetworkReader reader{ArraySegment(bytes)};
    const auto read = reader.Read<std::shared_ptr<Engine::Sprite>>();
    // Both pointers are checked before the lines below dereference them.
    ASSERT_TRUE(read && read->texture());
    EXPECT_EQ(read->texture()->height(), 1);
    EXPECT_EQ(read->texture()->GetPixels32()[0], (Engine::Color32{1, 2, 3, 4}));
    EXPECT_EQ(read->rect(), Engine::Rect(0, 0, 2, 1));
    EXPECT_EQ(read->pivot(), Engine::Vector2(0.5f, 0.5f));
    EXPECT_EQ(reader.Residue(), 0);
}

// ---------------------------------------------------------------------------------------------
// Decimal, GUID, dates

TEST(WireDecimal, FlagsThenHighThenLowWithEveryByteDistinct) {
    NetTest::Boot();
    struct Case {
        Decimal value;
        const char* bytes;
    };
    // The first four bytes are flags: the scale sits in bits 16 to 23 and the sign in bit 31.
    // Scale 28 with a minus sign is 0x801C0000, written 00 00 1C 80. The high 32 bits and then the
    // low 64 bits of the magnitude follow. The last row is a special case: the magnitude 2^63 does
    // not fit a signed 64-bit integer, so it cannot be had by simply negating the input.
    const Case cases[] = {
        {Decimal::Make(0x0A0B0C0D, 0x0102030405060708ull, true, 28), "00 00 1C 80 0D 0C 0B 0A 08 07 06 05 04 03 02 01"},
        {Decimal::Make(0xFFFFFFFFu, ~0ull, false, 0), "00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF"},
        {Decimal::Make(0, 1, false, 3), "00 00 03 00 00 00 00 00 01 00 00 00 00 00 00 00"},  // 0.001
        {Decimal::FromInt64(std::numeric_limits<std::int64_t>::min()),
         "00 00 00 80 00 00 00 00 00 00 00 00 00 00 00 80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { w.WriteDecimal(c.value); }), c.bytes);
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { w.Write(c.value); }), c.bytes);
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        const Decimal read = reader.Read<Decimal>();
        EXPECT_EQ(read, c.value);
        // Sign and scale are compared on their own, because two decimals can be equal in value and
        // still differ in scale, as 0.1 and 0.10 do.
        EXPECT_EQ(read.negative(), c.value.negative());
        EXPECT_EQ(read.scale(), c.value.scale());
    }
}

TEST(WireGuid, GroupsLittleEndianThenTheLastEightBytesAsTheyAre) {
    NetTest::Boot();
    // The first three groups are numbers and go low byte first, so 6f9619ff becomes FF 19 96 6F
    // and 8b86 becomes 86 8B. The last two groups are plain bytes in the order they are printed.
    const Guid guid = *Guid::Parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    const char* wire = "FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF";
    EXPECT_EQ(Encoded([&](NetworkWriter& w) { SE::WriteGuid(w, guid); }), wire);
    EXPECT_EQ(Encoded([&](NetworkWriter& w) { w.Write(guid); }), wire);
    const auto bytes = Bytes(wire);
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(SE::ReadGuid(reader).ToString(), "6f9619ff-8b86-d011-b42d-00c04fc964ff");

    // Fifteen bytes after one already read: refused, nothing consumed.
    const auto shortBytes = Bytes("AA 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    NetworkReader shortReader{ArraySegment(shortBytes)};
    shortReader.ReadByte();
    try {
        SE::ReadGuid(shortReader);
        FAIL();
    } catch (const EndOfStreamException& e) {
        // Searching backwards from position 0 and expecting 0 is a prefix test, so the rest of the
        // text is left open. The bytes listed start at the beginning of the buffer and include the
        // AA that was already read.
        EXPECT_EQ(std::string(e.what()).rfind("ReadGuid out of range: AA-01-02", 0), 0u) << e.what();
    }
    EXPECT_EQ(shortReader.position, 1);
}

TEST(WireDates, OleAutomationDoublesByteExact) {
    NetTest::Boot();
    struct Case {
        DateTime value;
        const char* bytes;
        const char* what;
    };
    // The double counts days from 30 December 1899, with the time of day as its fraction. Before
    // that day the sign applies to the day part alone and the fraction still runs forward: -1.75
    // is day -1, the 29th, plus 0.75 of a day, which is 18:00. The last two rows are the two ends
    // of the range of such dates.
    const Case cases[] = {
        {DateTime::Make(1899, 12, 30, 12), "00 00 00 00 00 00 E0 3F", "0.5"},
        {DateTime::Make(2000, 1, 1, 6), "00 00 00 00 C8 D5 E1 40", "36526.25"},
        {DateTime::Make(1899, 12, 29, 18), "00 00 00 00 00 00 FC BF", "-1.75: day before, time forward"},
        {DateTime::Make(1899, 12, 28, 12), "00 00 00 00 00 00 04 C0", "-2.5"},
        {DateTime::Make(9999, 12, 31), "00 00 00 80 40 92 46 41", "2958465"},
        {DateTime::Make(100, 1, 1), "00 00 00 00 34 10 24 C1", "-657434"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { SE::WriteDateTime(w, c.value); }), c.bytes) << c.what;
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { w.Write(c.value); }), c.bytes) << c.what;
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(SE::ReadDateTime(reader), c.value) << c.what;
    }
    // With milliseconds: the double is the whole number of milliseconds over the length of a day,
    // so that a date survives the round trip to the millisecond on any peer.
    const Case precise[] = {
        {DateTime::Make(2024, 2, 29, 13, 14, 15, 16), "D2 C9 66 A6 F1 24 E6 40", "45351.551562685185"},
        {DateTime::Make(2020, 5, 17, 8, 30, 0, 123), "A1 51 58 55 0B 78 E5 40", "43968.35416809028"},
        {DateTime::Make(1899, 12, 29, 6, 0, 0, 1), "44 5D 1B 03 00 00 F4 BF", "-1.2500000115740741"},
        {DateTime::Make(1850, 7, 4, 23, 59, 59, 999), "93 F3 FF FF 3F A7 D1 C0", "-18076.999999988428"},
    };
    // These fractions of a day have no exact double, so the equality below requires the reader to
    // settle on the right whole millisecond. In the third row one millisecond adds 1 / 86400000,
    // about 0.0000000115741, to the 0.25 for six o'clock.
    for (const auto& c : precise) {
        EXPECT_EQ(Encoded([&](NetworkWriter& w) { SE::WriteDateTime(w, c.value); }), c.bytes) << c.what;
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(SE::ReadDateTime(reader), c.value) << c.what;
    }
    // -0.5: half a day after the epoch as well (the sign belongs to the day part, which is zero).
    const auto half = Bytes("00 00 00 00 00 00 E0 BF");
    // Two different doubles, 0.5 and -0.5, therefore decode to the same moment. Writing that
    // moment gives the positive one, as the first case above shows.
    NetworkReader reader{ArraySegment(half)};
    EXPECT_EQ(SE::ReadDateTime(reader), DateTime::Make(1899, 12, 30, 12));
}

// ---------------------------------------------------------------------------------------------
// Batching

std::vector<std::uint8_t> MessageBytes(const std::function<void(NetworkWriter&)>& write) {
    // Returns an owning copy, because the writer and its buffer are gone once this function
    // returns, while the tests hand out segments over the result.
    NetworkWriter writer;
    write(writer);
    return writer.ToArray();
}

// Takes out batch after batch until the pack has none left, including a last one that never
// reached the threshold. The target is reset in between so that each string holds a single batch.
std::vector<std::string> Drain(NetworkWriterPack& pack) {
    std::vector<std::string> batches;
    NetworkWriter target;
    while (pack.WriteDequeue(target)) {
        batches.push_back(Hex(target));
        target.Reset();
    }
    return batches;
}

TEST(WireBatching, BatchesAreTimestampThenMessagesBackToBack) {
    NetTest::Boot();
    // The sizes matter for the sums below: 10, 6, 2 and 6 bytes, each with the two id bytes
    // included.
    const auto ping = MessageBytes([](NetworkWriter& w) { NetworkMessage::WriteMessage(w, PingMessage(1.5)); });
    const auto destroy = MessageBytes([](NetworkWriter& w) { NetworkMessage::WriteMessage(w, DestroyMessage(2)); });
    const auto snapshot = MessageBytes([](NetworkWriter& w) { NetworkMessage::WriteMessage(w, SnapshotMessage{}); });
    const auto despawn = MessageBytes([](NetworkWriter& w) { NetworkMessage::WriteMessage(w, DespawnMessage(3)); });
    NetworkWriterPack pack(30);
    // A batch has a single timestamp, that of the message which opened it. The times 3.0 and 4.0
    // of the messages that join it do not appear in the bytes.
    pack.WriteEnqueue(ArraySegment(ping), 2.5);      // 8 + 10
    pack.WriteEnqueue(ArraySegment(destroy), 3.0);   // + 6
    pack.WriteEnqueue(ArraySegment(snapshot), 4.0);  // + 2 = 26
    pack.WriteEnqueue(ArraySegment(despawn), 5.0);   // 32 > 30: a new batch, stamped 5.0
    const std::vector<std::string> expected = {
        "00 00 00 00 00 00 04 40 47 D7 00 00 00 00 00 00 F8 3F 5B 14 02 00 00 00 B5 89",
        "00 00 00 00 00 00 14 40 BB 50 03 00 00 00",
    };
    // Besides the content this checks the number of batches and their order.
    EXPECT_EQ(Drain(pack), expected);
}

TEST(WireBatching, ThresholdIsInclusiveAndOversizeTravelsAloneWithItsOwnStamp) {
    struct Case {
        std::vector<std::int32_t> sizes;  // message i is enqueued at time i + 1
        std::vector<std::int32_t> batches;
        std::vector<double> stamps;  // the time of the message that started each batch
        const char* what;
    };
    // The threshold of 20 covers the eight timestamp bytes, which leaves 12 for messages. A
    // message that is larger than that is neither refused nor cut: 30 bytes go out as a batch of
    // 38. Nothing joins it, so the two bytes that follow open a batch of their own.
    const Case cases[] = {
        {{6, 6}, {20}, {1}, "8 + 6 + 6 = 20 = threshold: still one batch"},
        {{6, 6, 1}, {20, 9}, {1, 3}, "one byte more starts a new batch"},
        {{6, 7}, {14, 15}, {1, 2}, "21 > 20: split"},
        {{30, 2}, {38, 10}, {1, 2}, "oversize first: alone"},
        {{2, 30, 2}, {10, 38, 10}, {1, 2, 3}, "oversize in the middle: alone"},
        {{12}, {20}, {1}, "one message filling the batch exactly"},
    };
    for (const auto& c : cases) {
        NetworkWriterPack pack(20);
        // Times go up by one per message, so a stamp names the message that opened the batch:
        // stamps 1 and 3 mean that the second message joined the first.
        double stamp = 1;
        for (std::int32_t size : c.sizes) {
            const std::vector<std::uint8_t> message(static_cast<std::size_t>(size), 0x77);
            pack.WriteEnqueue(ArraySegment(message), stamp);
            stamp += 1;
        }
        std::vector<std::int32_t> sizes;
        std::vector<double> stamps;
        NetworkWriter target;
        while (pack.WriteDequeue(target)) {
            sizes.push_back(target.position);
            double s;
            // Copies the leading eight bytes instead of casting the pointer, which would break the
            // aliasing rules and might be misaligned. It takes the host to be little-endian, as
            // the wire is.
            std::memcpy(&s, target.data(), 8);
            stamps.push_back(s);
            target.Reset();
        }
        EXPECT_EQ(sizes, c.batches) << c.what;
        EXPECT_EQ(stamps, c.stamps) << c.what;
    }
}

TEST(WireBatching, APeersBatchIsUnpackedMessageByMessage) {
    NetTest::Boot();
    // timestamp 1.5 | Ping(2.5) | Destroy(7)
    const auto batch = Bytes("00 00 00 00 00 00 F8 3F  47 D7 00 00 00 00 00 00 04 40  5B 14 07 00 00 00");
    NetworkReaderPack pack;
    ASSERT_TRUE(pack.ReadEnqueue(ArraySegment(batch)));
    // These start out as null and 0 and are filled in by ReadDequeue. The id is filled in
    // separately by ReadMessage.
    NetworkReader* reader = nullptr;
    double remoteTime = 0;
    std::uint16_t id = 0;

    // Messages have no length of their own. The next one starts where reading the previous body
    // stopped, so a handler must read its message completely before ReadDequeue is called again.
    ASSERT_TRUE(pack.ReadDequeue(reader, remoteTime));
    EXPECT_EQ(remoteTime, 1.5);
    ASSERT_TRUE(NetworkMessage::ReadMessage(*reader, id));
    EXPECT_EQ(id, NetworkMessage::Id<PingMessage>);
    EXPECT_EQ(reader->Read<PingMessage>().clientTime, 2.5);

    ASSERT_TRUE(pack.ReadDequeue(reader, remoteTime));
    // The second message reports the same time as the first, since the stamp belongs to the batch.
    EXPECT_EQ(remoteTime, 1.5);
    ASSERT_TRUE(NetworkMessage::ReadMessage(*reader, id));
    EXPECT_EQ(id, 0x145B);
    EXPECT_EQ(reader->Read<DestroyMessage>().objectId, 7u);

    // At the end the call returns false and also sets the time back to 0, so a caller must not use
    // it after a failed dequeue. The finished batch no longer counts.
    EXPECT_FALSE(pack.ReadDequeue(reader, remoteTime));
    EXPECT_EQ(remoteTime, 0);
    EXPECT_EQ(pack.Count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Errors

TEST(WireErrors, ShortBlittableReadsNameTheTypeAndSize) {
    struct Case {
        std::function<void(NetworkReader&)> read;
        const char* text;
    };
    // The texts use the .NET type names, so a float is System.Single and an unsigned short is
    // System.UInt16. The size needed follows, and then the content of the buffer in hex. A single
    // byte is too short for each of these types.
    const Case cases[] = {
        {[](NetworkReader& r) { r.ReadUShort(); },
         "ReadBlittable<System.UInt16> not enough data in buffer to read 2 bytes: 01"},
        {[](NetworkReader& r) { r.ReadShort(); },
         "ReadBlittable<System.Int16> not enough data in buffer to read 2 bytes: 01"},
        {[](NetworkReader& r) { r.ReadUInt(); },
         "ReadBlittable<System.UInt32> not enough data in buffer to read 4 bytes: 01"},
        {[](NetworkReader& r) { r.ReadLong(); },
         "ReadBlittable<System.Int64> not enough data in buffer to read 8 bytes: 01"},
        {[](NetworkReader& r) { r.ReadULong(); },
         "ReadBlittable<System.UInt64> not enough data in buffer to read 8 bytes: 01"},
        {[](NetworkReader& r) { r.ReadFloat(); },
         "ReadBlittable<System.Single> not enough data in buffer to read 4 bytes: 01"},
        {[](NetworkReader& r) { r.ReadDouble(); },
         "ReadBlittable<System.Double> not enough data in buffer to read 8 bytes: 01"},
    };
    const auto bytes = Bytes("01");
    for (const auto& c : cases) {
        NetworkReader reader{ArraySegment(bytes)};
        try {
            c.read(reader);
            ADD_FAILURE() << c.text;
        } catch (const EndOfStreamException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // A failed read leaves the position where it was, so the caller can still tell where the
        // bad value began.
        EXPECT_EQ(reader.position, 0);
    }
    NetworkReader reader{ArraySegment(bytes)};
    try {
        // A negative count is a mistake in the argument, not a shortage of data, and so it has its
        // own exception type.
        reader.ReadArraySegmentInternal(-1);
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "ArraySegment requires count >= 0");
    }
}

// The decimal is named like the other primitives, by its full name.
TEST(WireErrors, ShortDecimalReadNamesTheDecimalType) {
    const auto bytes = Bytes("01");
    NetworkReader reader{ArraySegment(bytes)};
    try {
        reader.ReadDecimal();
        FAIL();
    } catch (const EndOfStreamException& e) {
        EXPECT_STREQ(e.what(), "ReadBlittable<System.Decimal> not enough data in buffer to read 16 bytes: 01");
    }
    // A decimal is 16 bytes of several parts. None of them may be consumed when the whole does not
    // fit.
    EXPECT_EQ(reader.position, 0);
}

TEST(WireErrors, TheFourKindsAreDistinct) {
    const auto three = Bytes("01 02 03");
    const auto hugePrefix = Bytes("FF FF FF FF 00");
    struct Case {
        std::function<void()> fail;
        int kind;  // 0 end of data, 1 argument out of range, 2 index out of range, 3 overflow
    };
    // Three bytes are one too few for an integer; a count of -1 is refused although the target has
    // room; 65535 characters are one over the text limit. In the last case the prefix 0xFFFFFFFF
    // stands for 4294967294 bytes, more than a signed 32-bit count can hold, so it must fail as an
    // overflow before the missing data is noticed.
    const Case cases[] = {
        {[&] {
             NetworkReader r{ArraySegment(three)};
             r.ReadInt();
         },
         0},
        {[&] {
             NetworkReader r{ArraySegment(three)};
             std::vector<std::uint8_t> target(4);
             r.ReadBytesInternal(target, -1);
         },
         1},
        {[] {
             NetworkWriter w;
             SE::WriteString(w, std::string(65535, 'x'));
         },
         2},
        {[&] {
             NetworkReader r{ArraySegment(hugePrefix)};
             SE::ReadBytes(r);
         },
         3},
    };
    for (const auto& c : cases) {
        try {
            c.fail();
            ADD_FAILURE() << "kind " << c.kind << " did not fail";
        } catch (const std::exception& e) {
            // The full row of casts is compared, not just the expected one. It shows that none of
            // the four types derives from another, so a handler for one kind does not swallow
            // another and the order of catch clauses makes no difference.
            const bool kinds[] = {dynamic_cast<const EndOfStreamException*>(&e) != nullptr,
                                  dynamic_cast<const ArgumentOutOfRangeException*>(&e) != nullptr,
                                  dynamic_cast<const IndexOutOfRangeException*>(&e) != nullptr,
                                  dynamic_cast<const OverflowException*>(&e) != nullptr};
            for (int k = 0; k < 4; ++k) EXPECT_EQ(kinds[k], k == c.kind) << "case " << c.kind << ", kind " << k;
        }
    }
}

// Every reader path, fed a window that ends too early inside a larger array: the bytes beyond
// the window look valid, so a read that peeks past the window's end would succeed.
TEST(WireErrors, TruncatedReadsStayInsideTheSegmentAndConsumeNothing) {
    NetTest::Boot();
    struct Case {
        const char* bytes;   // the window, after one leading byte that is read first
        const char* beyond;  // what follows the window in the same array
        std::function<void(NetworkReader&)> read;
        const char* what;
    };
    // Each window stops one byte short of what is being read, and the byte beyond would complete
    // it. The rows with a prefix, a count or a presence byte are the hard ones: that first part
    // can be read, and the reader must still go back to before it. In the text row the prefix 05
    // 00 asks for four bytes and the window holds three.
    const Case cases[] = {
        {"00 00 00 00 00 00 F0", "3F", [](NetworkReader& r) { r.ReadDouble(); }, "double"},
        {"05 00 41 42 43", "44", [](NetworkReader& r) { SE::ReadString(r); }, "text"},
        {"03 00 00 00 AA", "BB", [](NetworkReader& r) { SE::ReadBytes(r); }, "byte block"},
        {"03 00 00 00 AA", "BB", [](NetworkReader& r) { SE::ReadArraySegment(r); }, "byte segment"},
        {"02 00 00", "00", [](NetworkReader& r) { SE::ReadArraySegment(r); }, "byte segment prefix"},
        {"FA 01 02", "03", [](NetworkReader& r) { Compression::DecompressVarUInt(r); }, "varint"},
        {"00 00 80 3F 00 00 00 40 00 00 40", "40", [](NetworkReader& r) { SE::ReadVector3(r); }, "vector3"},
        {"01 00 00 80 3F 00 00 00 40 00 00 40", "40", [](NetworkReader& r) { SE::ReadVector3Nullable(r); },
         "optional vector3"},
        {"01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80", "3F",
         [](NetworkReader& r) { SE::ReadQuaternionNullable(r); }, "optional quaternion"},
        {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "00", [](NetworkReader& r) { SE::ReadPlane(r); }, "plane"},
        {"00 00 00 00 00 00 E0", "3F", [](NetworkReader& r) { SE::ReadDateTime(r); }, "date"},
        {"02 00 00 00 01 00 00 00 02 00 00", "00", [](NetworkReader& r) { SE::ReadArray<std::uint32_t>(r); }, "array"},
        {"01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "10", [](NetworkReader& r) { SE::ReadGuid(r); }, "guid"},
        {"01 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "00", [](NetworkReader& r) { r.ReadDecimal(); }, "decimal"},
    };
    for (const auto& c : cases) {
        // The leading byte puts the start of the value at position 1. A reader that went back to 0
        // after a failure, instead of to where it began, would be caught.
        auto bytes = Bytes(std::string("EE ") + c.bytes);
        // The window's length has to be taken before the tail is added, or the reader would be
        // given the whole array.
        const auto window = static_cast<std::int32_t>(bytes.size());
        const auto tail = Bytes(c.beyond);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        // The pointer is taken after the insert, since growing the vector may move its storage.
        NetworkReader reader{ArraySegment(bytes.data(), 0, window)};
        reader.ReadByte();
        EXPECT_THROW(c.read(reader), EndOfStreamException) << c.what;
        // Position 1 again: neither the prefix nor the elements read before the end was reached
        // may stay consumed.
        EXPECT_EQ(reader.position, 1) << c.what;
    }
}

}  // namespace
