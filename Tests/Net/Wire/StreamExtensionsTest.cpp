/*
 * Pins down the wire format of the value codecs byte by byte: text, byte blocks, typed arrays,
 * variable-length integers, maths types, Guid, Uri, dates and textures. Most tests encode a value
 * into a NetworkWriter and compare the result as spaced hex, or wrap bytes in a NetworkReader and
 * check the value that comes back. Malformed input has to raise a particular exception type, and
 * where a test then looks at the reader's position, it must still be at the start. The last test
 * compares the slot route (w.Write, reader.Read) with the direct codecs. Changing an expected
 * string here means changing what peers exchange.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include <corvane/net/wire/Compression.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/net/wire/TextureCodecs.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;
using NetTest::Hex;
using SE = StreamExtensions;

namespace {

// Each call runs the callback on a fresh writer, so no state passes from one expectation to the
// next, and a mismatch prints as readable bytes.
template <class Write>
std::string Encode(Write write) {
    NetworkWriter writer;
    write(writer);
    return Hex(writer);
}

// The prefix is a little-endian 16-bit number holding the byte length plus one, which leaves 0
// free for an absent string. "Main" has 4 bytes and gets 05 00; the single Chinese character takes
// 3 bytes in UTF-8 and gets 04 00, so bytes are counted, not characters. An empty string is 01 00
// and must stay distinct from an absent one.
TEST(Text, Layouts) {
    struct Case {
        std::optional<std::string> value;
        const char* bytes;
    };
    const Case cases[] = {
        {std::nullopt, "00 00"},
        {std::string(), "01 00"},
        {std::string("A"), "02 00 41"},
        {std::string("Main"), "05 00 4D 61 69 6E"},
        {std::string("中"), "04 00 E4 B8 AD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteString(w, c.value); }), c.bytes);
        const auto bytes = Bytes(c.bytes);
        // The braces matter: with parentheses, ArraySegment(bytes) would parse as a parameter and
        // reader would become a function declaration.
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(SE::ReadString(reader), c.value);
        // A reader that took too few bytes could still return the right value, yet it would shift
        // whatever field follows.
        EXPECT_EQ(reader.Residue(), 0);
    }
}

// The prefix stores length plus one in 16 bits, so 65534 + 1 = 65535 = FF FF is the last length
// that fits, and the writer ends at 2 + 65534 = 65536. One byte more would wrap the prefix to 0,
// the mark of an absent string.
TEST(Text, LengthLimitIs65534Bytes) {
    NetworkWriter writer;
    SE::WriteString(writer, std::string(65534, 'x'));
    EXPECT_EQ(writer.position, 65536);
    EXPECT_EQ(writer.data()[0], 0xFF);
    EXPECT_EQ(writer.data()[1], 0xFF);

    NetworkWriter refused;
    // This byte puts the writer at position 1 beforehand, so the last check shows that a refused
    // string keeps earlier output and adds no prefix of its own.
    refused.WriteByte(9);
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    try {
        SE::WriteString(refused, std::string(65535, 'x'));
        FAIL();
    } catch (const IndexOutOfRangeException& e) {
        EXPECT_STREQ(e.what(), "String value too long: 65535 > 65534");
    }
    EXPECT_EQ(refused.position, 1);
}

// Text has to be strict UTF-8 in both directions; nothing is swapped for a substitute character.
// One writer serves all three attempts and must still be at 0 afterwards, so not even a prefix may
// remain from a refused string.
TEST(Text, InvalidUtf8IsRefusedBothWays) {
    NetworkWriter writer;
    EXPECT_THROW(SE::WriteString(writer, std::string("a\xFF")), EncoderFallbackException);
    EXPECT_THROW(SE::WriteString(writer, std::string("\xED\xA0\x80")), EncoderFallbackException);  // surrogate
    EXPECT_THROW(SE::WriteString(writer, std::string("\xC0\x80")), EncoderFallbackException);      // overlong
    EXPECT_EQ(writer.position, 0);

    // In order: a byte that cannot occur in UTF-8, a two-byte lead without its continuation, and a
    // four-byte sequence for U+110000, one past the last code point. The prefixes are correct (3 -
    // 1 = 2 bytes in the first), so the refusal comes from decoding and not from the length.
    for (const char* hex : {"03 00 61 FF", "02 00 C3", "05 00 F4 90 80 80"}) {
        const auto bytes = Bytes(hex);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_THROW(SE::ReadString(reader), DecoderFallbackException) << hex;
        EXPECT_EQ(reader.position, 0);
    }
}

// Prefix 6 promises 5 bytes and only 2 are left. The message dumps the whole segment, prefix
// included, and the position is 0 rather than 2, so the prefix is not consumed either.
TEST(Text, TruncatedTextConsumesNothing) {
    const auto bytes = Bytes("06 00 4D 61");
    NetworkReader reader{ArraySegment(bytes)};
    try {
        SE::ReadString(reader);
        FAIL();
    } catch (const EndOfStreamException& e) {
        EXPECT_STREQ(e.what(), "Can't read 5 bytes because it's the end. 06-00-4D-61");
    }
    EXPECT_EQ(reader.position, 0);
}

// Byte blocks use the plus-one idea of text with a four-byte prefix: absent is 0, empty is 1,
// three bytes give 4. The pointer overload takes an offset and a count, so (1, 2) picks 0B 0C. A
// default ArraySegment counts as absent, not as empty.
TEST(ByteBlocks, Layouts) {
    const std::vector<std::uint8_t> abc = Bytes("0A 0B 0C");
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteBytes(w, std::optional<std::vector<std::uint8_t>>()); }),
              "00 00 00 00");
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteBytes(w, std::vector<std::uint8_t>()); }), "01 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteBytes(w, abc); }), "04 00 00 00 0A 0B 0C");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteBytes(w, abc.data(), 1, 2); }), "03 00 00 00 0B 0C");
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteArraySegment(w, ArraySegment()); }), "00 00 00 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteArraySegment(w, ArraySegment(abc.data(), 2, 1)); }),
              "02 00 00 00 0C");
}

TEST(ByteBlocks, ReadsCopiesAndViews) {
    // Four blocks back to back: absent (4 bytes), 0A 0B (4 + 2), empty (4) and FF (4 + 1). The
    // reads must keep this order, as each starts where the one before stopped.
    const auto bytes = Bytes("00 00 00 00 03 00 00 00 0A 0B 01 00 00 00 02 00 00 00 FF");
    NetworkReader reader{ArraySegment(bytes)};
    EXPECT_EQ(SE::ReadBytes(reader), std::nullopt);
    EXPECT_EQ(SE::ReadBytes(reader), Bytes("0A 0B"));
    const ArraySegment empty = SE::ReadArraySegment(reader);
    // An empty segment still needs a non-null array, since a null array is how absence is reported
    // at the end of this test.
    EXPECT_NE(empty.array, nullptr);
    EXPECT_EQ(empty.count, 0);
    const ArraySegment view = SE::ReadArraySegment(reader);
    // The final FF lies at offset 4 + 6 + 4 + 4 = 18. The segment points into the reader's buffer
    // and is valid only while that buffer lives.
    EXPECT_EQ(view.data(), bytes.data() + 18);  // no copy
    EXPECT_EQ(view.count, 1);

    const auto absent = Bytes("00 00 00 00");
    NetworkReader absentReader{ArraySegment(absent)};
    EXPECT_EQ(SE::ReadArraySegment(absentReader).array, nullptr);
}

// The two exception types mark two checks. FF FF FF FF minus one is 4294967294, which does not fit
// int32 and overflows; 00 00 00 80 minus one is 2147483647, which fits and then fails because the
// bytes are not there.
TEST(ByteBlocks, HostilePrefixesFailWithoutAllocating) {
    struct Case {
        const char* bytes;
        bool overflow;
    };
    const Case cases[] = {
        {"FF FF FF FF 01", true},  // n - 1 beyond int32
        {"00 00 00 80", false},    // n - 1 = int32 max, nothing behind
        {"05 00 00 00 01 02", false},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.bytes);
        // Form 0 takes the segment reader and form 1 the copying one; both must fail with the same
        // type and leave the position at 0.
        for (int form = 0; form < 2; ++form) {
            NetworkReader reader{ArraySegment(bytes)};
            if (c.overflow) {
                // The casts to void give both arms of the conditional one type, as the two readers
                // return different ones.
                EXPECT_THROW(form ? (void)SE::ReadBytes(reader) : (void)SE::ReadArraySegment(reader),
                             OverflowException);
            } else {
                EXPECT_THROW(form ? (void)SE::ReadBytes(reader) : (void)SE::ReadArraySegment(reader),
                             EndOfStreamException);
            }
            EXPECT_EQ(reader.position, 0) << c.bytes;
        }
    }
    const auto bytes = Bytes("01 02");
    NetworkReader reader{ArraySegment(bytes)};
    // An explicit count means no prefix is read. Neither failing call may move the reader, which
    // the last read proves by still getting both bytes.
    EXPECT_THROW(SE::ReadBytes(reader, 1 << 30), EndOfStreamException);
    EXPECT_THROW(SE::ReadBytes(reader, -1), ArgumentOutOfRangeException);
    EXPECT_EQ(SE::ReadBytes(reader, 2), Bytes("01 02"));
}

// Typed arrays store the plain element count as int32 and use -1 (FF FF FF FF) for absent, unlike
// the plus-one prefix of byte blocks. Arrays, lists and spans share this layout.
TEST(Arrays, LayoutsAndBounds) {
    NetTest::Boot();
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteArray<std::int16_t>(w, std::nullopt); }), "FF FF FF FF");
    EXPECT_EQ(Encode([](NetworkWriter& w) {
                  SE::WriteList<std::int16_t>(w, std::vector<std::int16_t>{1, -1});
              }),
              "02 00 00 00 01 00 FF FF");
    const std::int16_t items[] = {7};
    EXPECT_EQ(
        Encode([&](NetworkWriter& w) { SE::WriteArraySegment<std::int16_t>(w, std::span<const std::int16_t>(items)); }),
        "01 00 00 00 07 00");

    // A two-element array (4 + 4 bytes) followed by an absent list (4 bytes).
    const auto round = Bytes("02 00 00 00 01 00 FF FF FF FF FF FF");
    NetworkReader reader{ArraySegment(round)};
    EXPECT_EQ(SE::ReadArray<std::int16_t>(reader), (std::vector<std::int16_t>{1, -1}));
    EXPECT_EQ(SE::ReadList<std::int16_t>(reader), std::nullopt);

    // Five one-byte elements are claimed and four bytes remain. The error quotes the claimed
    // count, and the position is not left behind the count.
    const auto tooLarge = Bytes("05 00 00 00 01 02 03 04");
    NetworkReader big{ArraySegment(tooLarge)};
    try {
        SE::ReadArray<std::uint8_t>(big);
        FAIL();
    } catch (const EndOfStreamException& e) {
        EXPECT_STREQ(e.what(), "Received array that is too large: 5");
    }
    EXPECT_EQ(big.position, 0);
    // A hostile count on a list fails the same way instead of reserving memory for it.
    const auto hostile = Bytes("FF FF FF 7F 00");
    NetworkReader list{ArraySegment(hostile)};
    EXPECT_THROW(SE::ReadList<std::uint32_t>(list), EndOfStreamException);
    // Enough bytes for the count check but not for the elements: the element read fails.
    const auto shortElements = Bytes("02 00 00 00 01 00 00 00 02");
    // Two 32-bit elements need 8 bytes and 5 remain. The first element can be read, the second
    // finds a single byte, and the position must still end up ahead of the count.
    NetworkReader elements{ArraySegment(shortElements)};
    EXPECT_THROW(SE::ReadList<std::uint32_t>(elements), EndOfStreamException);
    EXPECT_EQ(elements.position, 0);
}

// Values up to 240 are their own byte. 241 to 2287 take two: 2287 - 240 = 2047 = 7 × 256 + 255,
// giving 241 + 7 = F8, then FF. 2288 to 67823 take F9 and the value minus 2288 in 16 bits. From
// 67824 on, FA to FF announce 3 to 8 little-endian bytes of the value itself. The rows up to 2^32
// sit on either side of each change of form, where an off-by-one would show.
TEST(VarUInt, Layouts) {
    struct Case {
        std::uint64_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "00"},
        {240, "F0"},
        {241, "F1 01"},
        {2287, "F8 FF"},
        {2288, "F9 00 00"},
        {67823, "F9 FF FF"},
        {67824, "FA F0 08 01"},
        {(1ull << 24) - 1, "FA FF FF FF"},
        {1ull << 24, "FB 00 00 00 01"},
        {(1ull << 32) - 1, "FB FF FF FF FF"},
        {1ull << 32, "FC 00 00 00 00 01"},
        {1ull << 40, "FD 00 00 00 00 00 01"},
        {1ull << 48, "FE 00 00 00 00 00 00 01"},
        {1ull << 56, "FF 00 00 00 00 00 00 00 01"},
        {std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF"},
        // Distinct bytes, so that a byte out of place in the long forms shows.
        {0x0A0B0Cull, "FA 0C 0B 0A"},
        {0x0A0B0C0Dull, "FB 0D 0C 0B 0A"},
        {0x0A0B0C0D0Eull, "FC 0E 0D 0C 0B 0A"},
        {0x0A0B0C0D0E0Full, "FD 0F 0E 0D 0C 0B 0A"},
        {0x0A0B0C0D0E0F10ull, "FE 10 0F 0E 0D 0C 0B 0A"},
        {0x0102030405060708ull, "FF 08 07 06 05 04 03 02 01"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode([&](NetworkWriter& w) { Compression::CompressVarUInt(w, c.value); }), c.bytes) << c.value;
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        EXPECT_EQ(Compression::DecompressVarUInt(reader), c.value);
        EXPECT_EQ(reader.Residue(), 0);
    }
}

// The first byte fixes the length, and each input stops short of it: F1 needs one more byte and
// has none, FF needs eight and has seven. The first byte must not count as consumed either.
TEST(VarUInt, TruncatedValueConsumesNothing) {
    for (const char* hex : {"", "F1", "F9 00", "FA 01 02", "FF 01 02 03 04 05 06 07"}) {
        const auto bytes = Bytes(hex);
        NetworkReader reader{ArraySegment(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()))};
        EXPECT_THROW(Compression::DecompressVarUInt(reader), EndOfStreamException) << hex;
        EXPECT_EQ(reader.position, 0);
    }
}

// Components go out one after the other in little-endian order: 1.0 is 00 00 80 3F, integer
// vectors use int32, and Color32 takes one byte per channel. Nullable kinds put a presence byte in
// front, 01 before the value or 00 alone.
TEST(MathKinds, Layouts) {
    NetTest::Boot();
    Engine::Matrix4x4 matrix(0.0f);
    matrix[0][1] = 1.0f;  // m10: column 0, row 1 -> second float on the wire
    matrix[3][3] = 2.0f;  // m33 -> last
    struct Case {
        // Holds finished output: each row runs its writer while the table is built, and the loop
        // afterwards only compares strings.
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {Encode([](NetworkWriter& w) {
             SE::WriteVector2(w, {1, 2});
         }),
         "00 00 80 3F 00 00 00 40"},
        {Encode([](NetworkWriter& w) {
             SE::WriteVector3(w, {1, 2, -1});
         }),
         "00 00 80 3F 00 00 00 40 00 00 80 BF"},
        {Encode([](NetworkWriter& w) {
             SE::WriteVector4(w, {0, 0, 0, 1});
         }),
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
        {Encode([](NetworkWriter& w) {
             SE::WriteVector2Int(w, {1, -1});
         }),
         "01 00 00 00 FF FF FF FF"},
        {Encode([](NetworkWriter& w) {
             SE::WriteVector3Int(w, {1, 2, 3});
         }),
         "01 00 00 00 02 00 00 00 03 00 00 00"},
        {Encode([](NetworkWriter& w) {
             SE::WriteColor(w, {1, 0, 0, 1});
         }),
         "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 80 3F"},
        {Encode([](NetworkWriter& w) {
             SE::WriteColor32(w, {1, 2, 3, 4});
         }),
         "01 02 03 04"},
        // identity: x, y, z, w
        {Encode([](NetworkWriter& w) { SE::WriteQuaternion(w, Engine::Quaternion(1, 0, 0, 0)); }),
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"},
        {Encode([](NetworkWriter& w) { SE::WriteRect(w, Engine::Rect(1, 2, 3, 4)); }),
         "00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"},
        {Encode([](NetworkWriter& w) {
             SE::WritePlane(w, Engine::Plane({0, 0, 1}, 3));
         }),
         "00 00 00 00 00 00 00 00 00 00 80 3F 00 00 40 40"},
        {Encode([](NetworkWriter& w) {
             // The direction (0, 2, 0) is expected on the wire as (0, 1, 0), so a ray travels with
             // a unit direction.
             SE::WriteRay(w, Engine::Ray({1, 0, 0}, {0, 2, 0}));
         }),
         "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F 00 00 00 00"},
        {Encode([](NetworkWriter& w) { SE::WriteVector3Nullable(w, std::nullopt); }), "00"},
        {Encode([](NetworkWriter& w) { SE::WriteVector3Nullable(w, Engine::Vector3(0, 0, 1)); }),
         "01 00 00 00 00 00 00 00 00 00 00 80 3F"},
        {Encode([](NetworkWriter& w) { SE::WriteQuaternionNullable(w, std::nullopt); }), "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected);

    const std::string m = Encode([&](NetworkWriter& w) { SE::WriteMatrix4x4(w, matrix); });
    // A byte takes three characters with its space, so 24 characters cover the first two floats
    // and the last 11 (4 × 3 - 1) the final one.
    EXPECT_EQ(m.substr(0, 24), "00 00 00 00 00 00 80 3F ");
    EXPECT_EQ(m.substr(m.size() - 11), "00 00 00 40");
}

// One stream carries all the values, so the reads must follow the order of the writes. The raw
// vectors and floats bypass the plane and ray writers, which leaves any normalising to the reader.
TEST(MathKinds, RoundTripAndNormalisation) {
    NetworkWriter writer;
    SE::WriteQuaternion(writer, Engine::Quaternion(0.5f, 0.1f, 0.2f, 0.3f));
    SE::WriteQuaternionNullable(writer, Engine::Quaternion(1, 0, 0, 0));
    SE::WritePlane(writer, Engine::Plane());
    writer.WriteBlittable(Engine::Vector3(0, 0, 2));  // a plane as a peer may send it: normal not unit
    writer.WriteFloat(3);
    writer.WriteBlittable(Engine::Vector3(1, 1, 1));      // ray origin
    writer.WriteBlittable(Engine::Vector3(0, 1e-6f, 0));  // a direction too short to normalise
    SE::WriteRect(writer, Engine::Rect(-1, -2, 5, 6));
    NetworkReader reader{writer.ToArraySegment()};
    // This quaternion has a squared length of 0.39 and comes back unchanged: unlike plane normals,
    // quaternions are not normalised here.
    EXPECT_EQ(SE::ReadQuaternion(reader), Engine::Quaternion(0.5f, 0.1f, 0.2f, 0.3f));
    EXPECT_EQ(SE::ReadQuaternionNullable(reader), Engine::Quaternion(1, 0, 0, 0));
    EXPECT_EQ(SE::ReadPlane(reader), Engine::Plane());
    const Engine::Plane plane = SE::ReadPlane(reader);
    // The normal (0, 0, 2) is scaled to unit length while the distance stays 3 and is not halved
    // with it.
    EXPECT_EQ(plane.normal, Engine::Vector3(0, 0, 1));
    EXPECT_EQ(plane.distance, 3);
    const Engine::Ray ray = SE::ReadRay(reader);
    EXPECT_EQ(ray.origin, Engine::Vector3(1, 1, 1));
    // A direction this short becomes the zero vector instead of being scaled up, so users of a
    // received ray must be ready for a zero direction.
    EXPECT_EQ(ray.direction, Engine::Vector3(0, 0, 0));
    EXPECT_EQ(SE::ReadRect(reader), Engine::Rect(-1, -2, 5, 6));
}

// The first three groups are stored as little-endian integers and the last eight bytes in text
// order: 00112233 becomes 33 22 11 00 and 4455 becomes 55 44, while 8899 stays 88 99.
TEST(Guid, MixedEndianOrder) {
    const Guid guid = *Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteGuid(w, guid); }),
              "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF");
    NetworkWriter writer;
    SE::WriteGuid(writer, guid);
    NetworkReader reader{writer.ToArraySegment()};
    EXPECT_EQ(SE::ReadGuid(reader), guid);
    EXPECT_EQ(guid.ToString(), "00112233-4455-6677-8899-aabbccddeeff");

    const auto shortBytes = Bytes("01 02 03");
    NetworkReader shortReader{ArraySegment(shortBytes)};
    try {
        SE::ReadGuid(shortReader);
        FAIL();
    } catch (const EndOfStreamException& e) {
        EXPECT_STREQ(e.what(), "ReadGuid out of range: 01-02-03");
    }
    EXPECT_EQ(Guid::Parse("not a guid"), std::nullopt);
}

// A Uri travels as an ordinary string, so these cases write text and read it back as a Uri.
// Absent, empty and whitespace-only text give no value rather than an error.
TEST(Uri, AbsentBlankAndParsed) {
    struct Case {
        std::optional<std::string> text;
        bool present;
    };
    const Case cases[] = {{std::nullopt, false},
                          {std::string(""), false},
                          {std::string("  \t"), false},
                          {std::string("udp://192.168.1.5:20974"), true},
                          {std::string("http://[::1]:80/path"), true}};
    for (const auto& c : cases) {
        NetworkWriter writer;
        SE::WriteString(writer, c.text);
        NetworkReader reader{writer.ToArraySegment()};
        const auto uri = SE::ReadUri(reader);
        EXPECT_EQ(uri.has_value(), c.present);
        if (uri) {
            EXPECT_EQ(uri->ToString(), *c.text);
        }
    }
    const Uri uri("udp://192.168.1.5:20974");
    EXPECT_EQ(uri.scheme(), "udp");
    EXPECT_EQ(uri.host(), "192.168.1.5");
    EXPECT_EQ(uri.port(), 20974);
    // The text has 23 characters, so the string prefix is 24, which is 18 00.
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteUri(w, uri); }).substr(0, 5), "18 00");
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteUri(w, std::nullopt); }), "00 00");

    // No scheme, a port above 65535, a scheme that starts with a digit, and no host. The string
    // itself is well formed, so position 0 shows that the reader goes back even when parsing fails
    // after the text was decoded.
    for (const char* bad : {"no scheme here", "http://host:99999", "1http://x", "http://"}) {
        NetworkWriter writer;
        SE::WriteString(writer, bad);
        NetworkReader reader{writer.ToArraySegment()};
        EXPECT_THROW(SE::ReadUri(reader), UriFormatException) << bad;
        EXPECT_EQ(reader.position, 0);
    }
}

// A date travels as a double counting days from 30 December 1899, with the time of day as the
// fraction: noon on 1 January 1900 is 2.5. Before that day the sign belongs to the day part alone,
// so 29 December at 06:00 is day -1 with fraction 0.25, written -1.25 and not -0.75.
TEST(DateTime, OleAutomationDates) {
    struct Case {
        DateTime value;
        double oa;
    };
    const Case cases[] = {
        {DateTime::Make(1899, 12, 30), 0.0},
        {DateTime::Make(1900, 1, 1, 12), 2.5},
        {DateTime::Make(2000, 1, 1), 36526.0},
        {DateTime::Make(1899, 12, 29, 6), -1.25},  // before the epoch the fraction still counts forward
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.ToOADate(), c.oa);
        NetworkWriter writer;
        SE::WriteDateTime(writer, c.value);
        EXPECT_EQ(writer.position, 8);
        NetworkReader reader{writer.ToArraySegment()};
        EXPECT_EQ(SE::ReadDateTime(reader), c.value);
    }
    // All eight bytes are present, so the refusal concerns the value: not a number, or ten billion
    // days to either side.
    for (double bad : {std::nan(""), 1e10, -1e10}) {
        NetworkWriter writer;
        writer.WriteDouble(bad);
        NetworkReader reader{writer.ToArraySegment()};
        EXPECT_THROW(SE::ReadDateTime(reader), ArgumentException);
        EXPECT_EQ(reader.position, 0);
    }
}

// Width and height take two bytes each, then comes an int32 pixel count and four bytes per pixel.
// FF FF where the width would be means no texture.
TEST(Textures, LayoutsAndRoundTrip) {
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteTexture2D(w, nullptr); }), "FF FF");
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteSprite(w, nullptr); }), "FF FF");

    auto texture = std::make_shared<Engine::Texture2D>(2, 1);
    texture->SetPixels32({{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(Encode([&](NetworkWriter& w) { SE::WriteTexture2D(w, texture); }),
              "02 00 01 00 02 00 00 00 01 02 03 04 05 06 07 08");
    // A sprite without a texture is written as absent altogether; no rect or pivot follows.
    EXPECT_EQ(Encode([](NetworkWriter& w) { SE::WriteSprite(w, Engine::Sprite::Create(nullptr, {}, {})); }), "FF FF");

    NetworkWriter writer;
    SE::WriteSprite(writer, Engine::Sprite::Create(texture, Engine::Rect(0, 0, 2, 1), {0.5f, 0.5f}));
    // Texture 2 + 2 + 4 + 2 × 4 = 16 bytes, rect four floats, pivot two floats.
    EXPECT_EQ(writer.position, 16 + 16 + 8);
    NetworkReader reader{writer.ToArraySegment()};
    const auto sprite = SE::ReadSprite(reader);
    ASSERT_TRUE(sprite && sprite->texture());
    EXPECT_EQ(sprite->texture()->width(), 2);
    EXPECT_EQ(sprite->texture()->GetPixels32()[1], (Engine::Color32{5, 6, 7, 8}));
    EXPECT_EQ(sprite->texture()->uploads(), 1);
    EXPECT_EQ(sprite->rect(), Engine::Rect(0, 0, 2, 1));
    EXPECT_EQ(sprite->pivot(), Engine::Vector2(0.5f, 0.5f));
}

// In the first case 4096 × 4096 = 16777216 agrees with the count 00 00 00 01, so only the missing
// pixels stop it. The others contradict themselves and must be told apart from truncation by their
// exception type.
TEST(Textures, HostileSizesFailCleanly) {
    struct Case {
        const char* bytes;
        bool endOfStream;
    };
    const Case cases[] = {
        {"00 10 00 10 00 00 00 01 01 02 03 04", true},               // 16M pixels claimed, one present
        {"02 00 02 00 02 00 00 00 01 02 03 04 05 06 07 08", false},  // count does not match 2x2
        {"00 00 01 00 00 00 00 00", false},                          // zero width
        {"02 00 01 00 FF FF FF FF", false},                          // absent pixel array
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.bytes);
        NetworkReader reader{ArraySegment(bytes)};
        if (c.endOfStream) {
            EXPECT_THROW(SE::ReadTexture2D(reader), EndOfStreamException) << c.bytes;
        } else {
            EXPECT_THROW(SE::ReadTexture2D(reader), ArgumentOutOfRangeException) << c.bytes;
        }
        EXPECT_EQ(reader.position, 0);
    }
}

}  // namespace

namespace {

// The slots (used by message codecs) and the direct codecs must produce the same bytes and
// read each other's output.
TEST(MathKinds, SlotsMatchTheDirectCodecs) {
    NetTest::Boot();
    const Engine::Quaternion q(0.1f, 0.2f, 0.3f, 0.4f);
    const Engine::Rect rect(1, 2, 3, 4);
    // This normal and the ray's direction both have length 5, so normalising is part of the
    // comparison.
    const Engine::Plane plane({0, 3, 4}, 2);
    const Engine::Ray ray({1, 2, 3}, {0, 0, 5});
    const Guid guid = *Guid::Parse("0f0e0d0c-0b0a-0908-0706-050403020100");
    const DateTime date = DateTime::Make(2020, 5, 17, 8, 30);
    auto same = [](auto direct, auto slot) { EXPECT_EQ(Encode(direct), Encode(slot)); };
    same([&](NetworkWriter& w) { SE::WriteQuaternion(w, q); }, [&](NetworkWriter& w) { w.Write(q); });
    same([&](NetworkWriter& w) { SE::WriteRect(w, rect); }, [&](NetworkWriter& w) { w.Write(rect); });
    same([&](NetworkWriter& w) { SE::WritePlane(w, plane); }, [&](NetworkWriter& w) { w.Write(plane); });
    same([&](NetworkWriter& w) { SE::WriteRay(w, ray); }, [&](NetworkWriter& w) { w.Write(ray); });
    same([&](NetworkWriter& w) { SE::WriteGuid(w, guid); }, [&](NetworkWriter& w) { w.Write(guid); });
    same([&](NetworkWriter& w) { SE::WriteDateTime(w, date); }, [&](NetworkWriter& w) { w.Write(date); });
    same([&](NetworkWriter& w) { w.WriteBool(true); }, [&](NetworkWriter& w) { w.Write(true); });

    // Written by the direct codecs and read through the slots, in the same order.
    NetworkWriter writer;
    SE::WriteQuaternion(writer, q);
    SE::WritePlane(writer, Engine::Plane());
    writer.WriteBlittable(Engine::Vector3(0, 0, 2));
    writer.WriteFloat(3);
    NetworkReader reader{writer.ToArraySegment()};
    EXPECT_EQ(reader.Read<Engine::Quaternion>(), q);
    EXPECT_EQ(reader.Read<Engine::Plane>(), Engine::Plane());
    EXPECT_EQ(reader.Read<Engine::Plane>().normal, Engine::Vector3(0, 0, 1));  // normalised through the slot too
}

}  // namespace
