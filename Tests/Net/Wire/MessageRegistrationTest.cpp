/*
 * Checks that registration refuses a message type that could not be sent whole, either because its
 * 16-bit id already belongs to another name or because a field has no codec. Each case registers,
 * looks at the logged error, then measures what WriteMessage puts out, where 0 bytes means nothing
 * was sent. The codec slots Writer<T>::write and Reader<T>::read are static and outlive a test, so
 * the order of registration matters and slots filled by hand are emptied again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkMessage.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

// Pairs of names whose 16-bit ids collide (found offline with GetHashByName).
struct FirstOfPair : Message {
    CORVANE_NET_MESSAGE("CollisionTest.Message1000", value)
    std::uint32_t value = 0;
};
struct SecondOfPair : Message {
    CORVANE_NET_MESSAGE("CollisionTest.Message3662", value)
    std::uint32_t value = 0;
};
// Collides with the framework's Corvane.Net.PingMessage.
struct PingLookAlike : Message {
    CORVANE_NET_MESSAGE("MyGame.Ping9027", value)
    std::uint32_t value = 0;
};

// If the hash or a name changes and a pair stops colliding, the build stops here instead of the
// tests failing for an unclear reason.
static_assert(NetworkMessage::Id<FirstOfPair> == NetworkMessage::Id<SecondOfPair>);
static_assert(NetworkMessage::Id<PingLookAlike> == NetworkMessage::Id<PingMessage>);

// Length of a whole message with its 2-byte id, or 0 when WriteMessage wrote nothing.
template <class T>
std::size_t Written(const T& message) {
    NetworkWriter writer;
    NetworkMessage::WriteMessage(writer, message);
    return static_cast<std::size_t>(writer.position);
}

TEST(MessageRegistration, ASecondNameUnderATakenIdIsRefusedWithBothNames) {
    NetTest::Boot();
    // The first name registered under an id holds it, so this has to come before the cases.
    // PingMessage needs no such line, as its id is taken after Boot.
    ASSERT_TRUE(NetworkGenerator::RegisterMessage<FirstOfPair>());
    ASSERT_TRUE(NetworkGenerator::RegisterMessage<FirstOfPair>());  // the same type again is harmless

    struct Case {
        bool (*registerIt)();
        bool (*hasCodec)();
        std::size_t (*write)();
        std::string holder, refused;
    };
    const Case cases[] = {
        {&NetworkGenerator::RegisterMessage<SecondOfPair>, [] { return Writer<SecondOfPair>::write != nullptr; },
         [] { return Written(SecondOfPair{}); }, "CollisionTest.Message1000", "CollisionTest.Message3662"},
        {&NetworkGenerator::RegisterMessage<PingLookAlike>, [] { return Writer<PingLookAlike>::write != nullptr; },
         [] { return Written(PingLookAlike{}); }, "Corvane.Net.PingMessage", "MyGame.Ping9027"},
    };
    for (const Case& c : cases) {
        // Made anew for each case and before registerIt, so that lines[0] is the refusal itself.
        // The later write may log as well, hence the check for at least one line.
        NetTest::LogRecorder log;
        EXPECT_FALSE(c.registerIt()) << c.refused;
        EXPECT_FALSE(c.hasCodec()) << c.refused;
        EXPECT_EQ(c.write(), 0u) << c.refused;  // refused: nothing goes out
        ASSERT_GE(log.lines.size(), 1u);
        const std::string& line = log.lines[0].message;
        EXPECT_EQ(log.lines[0].type, Engine::LogLevel::Error);
        EXPECT_NE(line.find(c.holder), std::string::npos) << line;
        EXPECT_NE(line.find(c.refused), std::string::npos) << line;
    }
    // The holders keep their ids and codecs.
    EXPECT_EQ(Written(FirstOfPair{}), 6u);
    // 2 id bytes plus an 8-byte double; the line above is 2 plus a 4-byte integer.
    EXPECT_EQ(Written(PingMessage(1.0)), 10u);
}

// A game value type whose codec the game fills by hand.
struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    static constexpr const char* FullName = "MyGame.Colour";
};
struct Paint : Message {
    CORVANE_NET_MESSAGE("MyGame.Paint", colour)
    Colour colour;
};
struct Palette : Message {
    CORVANE_NET_MESSAGE("MyGame.Palette", name, colours)
    std::string name;
    std::vector<Colour> colours;  // the missing codec sits inside an array
};

TEST(MessageRegistration, AFieldWithoutACodecRefusesTheMessageInsteadOfSendingItShort) {
    NetTest::Boot();
    {
        NetTest::LogRecorder log;
        EXPECT_FALSE(NetworkGenerator::RegisterMessage<Paint>());
        EXPECT_FALSE(NetworkGenerator::RegisterMessage<Palette>());
        // One line per refused message in the order of registration, so index 0 is Paint and index
        // 1 is Palette.
        ASSERT_EQ(log.lines.size(), 2u);
        for (const auto& [line, message] : {std::pair{log.lines[0].message, "MyGame.Paint"},
                                            std::pair{log.lines[1].message, "MyGame.Palette"}}) {
            EXPECT_NE(line.find(message), std::string::npos) << line;
            EXPECT_NE(line.find("MyGame.Colour"), std::string::npos) << line;
        }
    }
    {
        NetTest::LogRecorder log;
        EXPECT_EQ(Written(Paint{}), 0u);
        EXPECT_EQ(Written(Palette{}), 0u);
    }

    // Once the field's codec is there, the same messages register and write in full.
    Writer<Colour>::write = [](NetworkWriter& writer, const Colour& c) { writer.WriteBlittables(c.r, c.g, c.b); };
    Reader<Colour>::read = [](NetworkReader& reader) {
        Colour c;
        reader.ReadBlittables(c.r, c.g, c.b);
        return c;
    };
    EXPECT_TRUE(NetworkGenerator::RegisterMessage<Paint>());
    EXPECT_TRUE(NetworkGenerator::RegisterMessage<Palette>());
    EXPECT_EQ(Written(Paint{}), 2u + 3u);
    Palette palette;
    palette.colours = {Colour{1, 2, 3}, Colour{4, 5, 6}};
    // 2 for the id, 2 for the length prefix of the empty name, 4 for the element count and 3 for
    // each of two colours: 14.
    EXPECT_EQ(Written(palette), 2u + 2u + 4u + 6u);
    // The slots are static, so they are emptied to leave Colour without a codec, as the first half
    // of this test expects.
    Writer<Colour>::write = nullptr;
    Reader<Colour>::read = nullptr;
}

}  // namespace
