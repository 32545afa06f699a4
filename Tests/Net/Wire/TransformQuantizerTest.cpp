// The quantized transform form: round trips stay within the setting's error bounds at the edges
// of the range and the rotation space, out-of-range positions are clamped, values that are not
// finite are refused, and bytes that do not have the setting's exact layout never decode (and
// nothing decoded is ever NaN or outside the range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/TransformQuantizer.h>

using namespace Corvane::Net;
using V = Engine::Vector3;
using Q = Engine::Quaternion;  // constructed as (w, x, y, z)

namespace {

// Builds a quantizer from settings expected to be valid and prints the reason if they are refused.
// Tests that call it without arguments depend on these defaults for their bit and byte counts.
// EXPECT is used because gtest's ASSERT macros need a function that returns void.
TransformQuantizer Make(float precision = 0.001f, float range = 500.0f, std::int32_t rotationBits = 10) {
    TransformCompression setting;
    setting.enabled = true;
    setting.positionPrecision = precision;
    setting.positionRange = range;
    setting.rotationBits = rotationBits;
    std::string error;
    auto made = TransformQuantizer::Make(setting, &error);
    EXPECT_TRUE(made) << error;
    return *made;
}

// The rotation angle between two rotations, well conditioned for small angles (an acos of the
// dot product is not): for unit quaternions |a - b| = 2 sin(phi / 2) and the turn is 2 phi.
double AngleDegrees(const Q& a, const Q& b) {
    // Widened to double, so that the measuring error stays far below the rotation errors being
    // measured.
    double u[4] = {a.x, a.y, a.z, a.w}, v[4] = {b.x, b.y, b.z, b.w};
    double lu = 0, lv = 0, dot = 0;
    for (int i = 0; i < 4; ++i) {
        lu += u[i] * u[i];
        lv += v[i] * v[i];
    }
    // Both inputs are scaled to unit length first, since the formula holds only for unit
    // quaternions. The dot product is summed from components already divided.
    for (int i = 0; i < 4; ++i) {
        u[i] /= std::sqrt(lu);
        v[i] /= std::sqrt(lv);
        dot += u[i] * v[i];
    }
    // A quaternion and its negation are the same rotation, so the nearer sign is taken. Without
    // this, identity against its negation would measure 360 degrees instead of 0.
    const double sign = dot < 0 ? -1.0 : 1.0;
    double distance = 0;
    for (int i = 0; i < 4; ++i) distance += (u[i] - sign * v[i]) * (u[i] - sign * v[i]);
    // Identity against a quarter turn: the dot product is 0.7071, the distance sqrt(2 - 1.4142) =
    // 0.7654, the arcsine of half of that 22.5 degrees, and four times this gives 90.
    return 4.0 * std::asin(std::min(std::sqrt(distance) / 2.0, 1.0)) * 180.0 / M_PI;
}

bool Finite(const V& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The result of one encode and decode. An optional stays empty when its field was not sent, and
// bytes is the packed size.
struct RoundTrip {
    std::optional<V> position;
    std::optional<Q> rotation;
    std::optional<V> scale;
    std::int32_t bytes = 0;
};

// Encodes and decodes with one quantizer, because the packed bytes hold presence bits and values
// but not the settings needed to read them. Both steps are expected to succeed, so tests of
// refused input call Encode or Decode themselves.
RoundTrip Through(const TransformQuantizer& q, std::optional<V> position, std::optional<Q> rotation,
                  std::optional<V> scale = std::nullopt) {
    QuantizedTransform packed;
    EXPECT_TRUE(q.Encode(position, rotation, scale, packed));
    RoundTrip out;
    out.bytes = packed.count;
    EXPECT_TRUE(q.Decode(packed, out.position, out.rotation, out.scale));
    return out;
}

}  // namespace

// Each value may come back at most half a step away and never outside the range. In the case with
// precision 0.3 and range 1, three steps reach 0.9 and four would reach 1.2, so rounding up at the
// edge would break the second rule.
TEST(TransformQuantizer, PositionsRoundTripWithinHalfAStepAcrossTheRange) {
    struct Case {
        const char* what;
        float precision, range;
        V value;
    };
    const float r = 500.0f;
    const std::vector<Case> cases = {
        {"zero", 0.001f, r, V(0.0f)},
        {"the upper edge", 0.001f, r, V(r, r, r)},
        {"the lower edge", 0.001f, r, V(-r, -r, -r)},
        {"mixed signs near the edges", 0.001f, r, V(-499.9996f, 499.9994f, -0.0004f)},
        {"halfway between two steps", 0.001f, r, V(1.0005f, -2.0005f, 0.0005f)},
        {"small negative", 0.001f, r, V(-0.0004f, -0.0006f, -1.2345678f)},
        {"centimetres over a large world", 0.01f, 5000.0f, V(4999.995f, -3210.987f, 0.004f)},
        {"a range that is not a whole number of steps", 0.3f, 1.0f, V(1.0f, -0.95f, 0.2f)},
        {"a quarter metre", 0.25f, 8.0f, V(7.9f, -8.0f, 0.124f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TransformQuantizer q = Make(c.precision, c.range);
        const RoundTrip out = Through(q, c.value, std::nullopt);
        ASSERT_TRUE(out.position);
        EXPECT_FALSE(out.rotation);
        EXPECT_FALSE(out.scale);
        // Half a step, plus what a float can hold at that size.
        const double slack = q.MaxPositionError() + 2.0 * c.range * std::numeric_limits<float>::epsilon();
        // Checked per axis, as the bound applies to each coordinate and not to the length of the
        // error vector.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(std::fabs(static_cast<double>((*out.position)[axis]) - c.value[axis]), slack) << "axis " << axis;
            EXPECT_LE(std::fabs((*out.position)[axis]), c.range) << "axis " << axis;
        }
    }
    // Zero and whole steps come back exactly.
    const TransformQuantizer q = Make();
    // EXPECT_EQ allows no tolerance: an object at the origin or on the edge of the range must not
    // drift by being sent.
    EXPECT_EQ(*Through(q, V(0.0f), std::nullopt).position, V(0.0f));
    EXPECT_EQ(*Through(q, V(-500.0f, 500.0f, 0.0f), std::nullopt).position, V(-500.0f, 500.0f, 0.0f));
}

// Clamping applies to finite input only. The largest float is far outside the range but finite, so
// it becomes 100, while infinity and NaN make Encode return false.
TEST(TransformQuantizer, PositionsOutsideTheRangeAreClampedAndValuesThatAreNotFiniteRefused) {
    const TransformQuantizer q = Make(0.001f, 100.0f);
    const float huge = std::numeric_limits<float>::max();
    const RoundTrip out = Through(q, V(100.5f, -1e6f, huge), std::nullopt);
    ASSERT_TRUE(out.position);
    EXPECT_EQ(*out.position, V(100.0f, -100.0f, 100.0f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::optional<V> position;
        std::optional<Q> rotation;
        std::optional<V> scale;
    };
    // One bad field refuses the whole transform: in the last row the good position does not save
    // the NaN scale.
    const std::vector<Case> refused = {
        {"NaN position", V(0, nan, 0), std::nullopt, std::nullopt},
        {"infinite position", V(-inf, 0, 0), std::nullopt, std::nullopt},
        {"NaN rotation", std::nullopt, Q(nan, 0, 0, 0), std::nullopt},
        {"infinite rotation", std::nullopt, Q(1, inf, 0, 0), std::nullopt},
        {"a rotation of no length", std::nullopt, Q(0, 0, 0, 0), std::nullopt},
        {"NaN scale beside a good position", V(1, 2, 3), std::nullopt, V(1, nan, 1)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        QuantizedTransform packed;
        EXPECT_FALSE(q.Encode(c.position, c.rotation, c.scale, packed));
    }
}

// The cases gather where a form that singles out the largest component can go wrong: ties, where
// either component may be picked, opposite signs, and w close to zero, where a tiny turn flips its
// sign. Input that is not of unit length has to be accepted and normalised.
TEST(TransformQuantizer, RotationsRoundTripWithinTheBoundNearEveryAxisAndTheSignFlip) {
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* what;
        Q value;
    };
    const std::vector<Case> cases = {
        {"identity", Q(1, 0, 0, 0)},
        {"identity negated", Q(-1, 0, 0, 0)},
        {"a quarter turn about x", Q(s, s, 0, 0)},
        {"a quarter turn about y", Q(s, 0, s, 0)},
        {"a quarter turn about z", Q(s, 0, 0, s)},
        {"a half turn about x (w is zero)", Q(0, 1, 0, 0)},
        {"a half turn about y", Q(0, 0, 1, 0)},
        {"a half turn about z", Q(0, 0, 0, -1)},
        {"just past the half turn, w slightly negative", glm::angleAxis(3.1415f + 0.002f, V(0, 1, 0))},
        {"just short of the half turn", glm::angleAxis(3.1415f - 0.002f, V(0, 1, 0))},
        {"two components tied for largest", Q(0.5f, 0.5f, -0.5f, 0.5f)},
        {"x and w tied with opposite signs", Q(s, -s, 0, 0)},
        {"a hair of turn", glm::angleAxis(1e-4f, glm::normalize(V(1, 2, 3)))},
        {"a general rotation", glm::angleAxis(2.0f, glm::normalize(V(-0.3f, 0.8f, 0.1f)))},
        {"not of unit length", Q(2, 0, 0, 2)},
    };
    // The smallest and largest settings are run beside the default, as the bound itself depends on
    // the bit count.
    for (std::int32_t bits : {TransformQuantizer::MIN_ROTATION_BITS, 10, TransformQuantizer::MAX_ROTATION_BITS}) {
        const TransformQuantizer q = Make(0.001f, 500.0f, bits);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(bits) + " bits");
            const RoundTrip out = Through(q, std::nullopt, c.value);
            ASSERT_TRUE(out.rotation);
            const Q& got = *out.rotation;
            EXPECT_NEAR(glm::length(got), 1.0f, 1e-5f);
            // The input is normalised for the comparison, and the helper ignores an overall sign,
            // so the negated identity may come back as plain identity.
            EXPECT_LE(AngleDegrees(glm::normalize(c.value), got), q.MaxRotationErrorDegrees());
        }
    }
    // Identity survives exactly, and the bound at the default bits is a fraction of a degree.
    const TransformQuantizer q = Make();
    EXPECT_EQ(*Through(q, std::nullopt, Q(1, 0, 0, 0)).rotation, Q(1, 0, 0, 0));
    EXPECT_LT(q.MaxRotationErrorDegrees(), 0.35);
}

// Four normally distributed components, once normalised, spread evenly over all rotations, so no
// region is favoured. The constant seed makes the generator start from the same state on each run.
TEST(TransformQuantizer, TheRotationBoundHoldsOverManyRandomRotations) {
    std::mt19937 random(23);
    std::normal_distribution<float> normal;
    for (std::int32_t bits : {TransformQuantizer::MIN_ROTATION_BITS, 7, 10, 13, TransformQuantizer::MAX_ROTATION_BITS}) {
        const TransformQuantizer q = Make(0.001f, 500.0f, bits);
        // Starts anew for each bit count, so one setting's worst error is not held against
        // another's bound.
        double worst = 0;
        for (int i = 0; i < 20000; ++i) {
            const Q value = glm::normalize(Q(normal(random), normal(random), normal(random), normal(random)));
            const RoundTrip out = Through(q, std::nullopt, value);
            worst = std::max(worst, AngleDegrees(value, *out.rotation));
        }
        EXPECT_LE(worst, q.MaxRotationErrorDegrees()) << bits << " bits";
        // The bound is not loose by more than the few steps its derivation allows.
        EXPECT_GT(worst, q.MaxRotationErrorDegrees() / 8) << bits << " bits";
    }
}

// Sizes are bits rounded up to whole bytes. A position alone is 3 + 60 = 63 bits, so 8 bytes; with
// rotation 3 + 60 + 32 = 95 bits, so 12; with scale as well 191 bits, so 24. Nothing at all still
// costs one byte for the presence bits.
TEST(TransformQuantizer, AMovingPositionTakesEightBytesWithTheDefaults) {
    const TransformQuantizer q = Make();
    // A range of 500 to each side at 0.001 spans a million steps, and 20 bits hold 1048576 values.
    EXPECT_EQ(q.positionBits(), 20);
    struct Case {
        bool position, rotation, scale;
        std::int32_t bytes;
    };
    // 3 presence bits; 3 × 20 per position, 2 + 3 × 10 per rotation, 3 × 32 per scale.
    const std::vector<Case> cases = {
        {false, false, false, 1}, {true, false, false, 8},  {false, true, false, 5},
        {true, true, false, 12},  {false, false, true, 13}, {true, true, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + std::to_string(c.rotation) + std::to_string(c.scale));
        // The predicted size is compared with the same figure as the size Encode really produced,
        // so the two cannot drift apart.
        EXPECT_EQ(q.EncodedSize(c.position, c.rotation, c.scale), c.bytes);
        const RoundTrip out =
            Through(q, c.position ? std::optional<V>(V(12.5f, -3.25f, 400.0f)) : std::nullopt,
                    c.rotation ? std::optional<Q>(glm::angleAxis(0.7f, V(0, 1, 0))) : std::nullopt,
                    c.scale ? std::optional<V>(V(1.5f, 2.0f, -0.25f)) : std::nullopt);
        EXPECT_EQ(out.bytes, c.bytes);
        EXPECT_EQ(out.position.has_value(), c.position);
        EXPECT_EQ(out.rotation.has_value(), c.rotation);
        ASSERT_EQ(out.scale.has_value(), c.scale);
        if (c.scale) {
            EXPECT_EQ(*out.scale, V(1.5f, 2.0f, -0.25f));  // scale keeps its floats
        }
    }
}

// The helper Make expects success, so the settings are filled in by hand here. The row with a step
// of 1e-6 and a range of 2000 is fine in each number by itself; the ratio is at fault, as 4000 /
// 1e-6 = 4 billion steps need 32 bits.
TEST(TransformQuantizer, SettingsOutsideTheirBoundsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        float precision, range;
        std::int32_t bits;
        // Text the error must contain, so that the message names the setting to correct.
        const char* named;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"zero precision", 0.0f, 500.0f, 10, "positionPrecision"},
        {"negative precision", -0.001f, 500.0f, 10, "positionPrecision"},
        {"NaN precision", nan, 500.0f, 10, "positionPrecision"},
        {"zero range", 0.001f, 0.0f, 10, "positionRange"},
        {"infinite range", 0.001f, std::numeric_limits<float>::infinity(), 10, "positionRange"},
        {"more than 31 bits an axis", 1e-6f, 2000.0f, 10, "positionRange / positionPrecision"},
        {"too few rotation bits", 0.001f, 500.0f, 3, "rotationBits"},
        {"too many rotation bits", 0.001f, 500.0f, 17, "rotationBits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransformCompression setting;
        setting.positionPrecision = c.precision;
        setting.positionRange = c.range;
        setting.rotationBits = c.bits;
        std::string error;
        EXPECT_FALSE(TransformQuantizer::Make(setting, &error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

// Changing any one of the three settings has to change the fingerprint. Size alone would not
// reveal a mismatch: a range of 400 at 0.001 is 800000 steps and still 20 bits, so the bytes would
// have the same length but mean other positions.
TEST(TransformQuantizer, TheFingerprintTellsSettingsApart) {
    const std::uint32_t base = Make().Fingerprint();
    EXPECT_EQ(Make().Fingerprint(), base);
    EXPECT_NE(Make(0.002f).Fingerprint(), base);
    EXPECT_NE(Make(0.001f, 400.0f).Fingerprint(), base);
    EXPECT_NE(Make(0.001f, 500.0f, 11).Fingerprint(), base);
}

// Starts from a valid 12-byte form with position and rotation, damages one thing at a time and
// expects Decode to refuse it. The length has to be exactly the one the presence bits call for.
TEST(TransformQuantizer, BytesThatDoNotHaveTheLayoutExactlyAreRefused) {
    const TransformQuantizer q = Make(0.001f, 500.0f, 10);
    QuantizedTransform good;
    ASSERT_TRUE(q.Encode(V(1, 2, 3), glm::angleAxis(0.5f, V(1, 0, 0)), std::nullopt, good));
    ASSERT_EQ(good.count, 12);
    // Returns what Decode returned, and on refusal also checks that the outputs are empty, so a
    // caller never meets a position without its rotation.
    const auto decodes = [&](const QuantizedTransform& packed) {
        std::optional<V> p, s;
        std::optional<Q> r;
        const bool ok = q.Decode(packed, p, r, s);
        if (!ok) {
            EXPECT_FALSE(p || r || s);  // nothing half-decoded comes out
        }
        return ok;
    };
    ASSERT_TRUE(decodes(good));

    struct Case {
        const char* what;
        std::function<void(QuantizedTransform&)> damage;
    };
    // Position and rotation use 95 of the 96 bits, so 0x80 in byte 11 is the single padding bit.
    // Value 4 in byte 0 is the presence bit of the scale, which would need 24 bytes where 12 are
    // present.
    const std::vector<Case> cases = {
        {"empty", [](QuantizedTransform& p) { p.count = 0; }},
        {"one byte short", [](QuantizedTransform& p) { --p.count; }},
        {"one byte too many", [](QuantizedTransform& p) { ++p.count; }},
        {"more than any layout (as read)", [](QuantizedTransform& p) { p.count = QuantizedTransform::CAPACITY_BYTES + 1; }},
        {"a scale announced but not there", [](QuantizedTransform& p) { p.bytes[0] |= 4; }},
        {"padding bits set", [](QuantizedTransform& p) { p.bytes[11] |= 0x80; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuantizedTransform damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(decodes(damaged));
    }

    // A position index past the largest one: 20 bits of ones where x lies (bits 3 to 22).
    QuantizedTransform past;
    ASSERT_TRUE(q.Encode(V(0.0f), std::nullopt, std::nullopt, past));
    // 5 bits in byte 0, 8 in byte 1 and 7 in byte 2 make the 20 bits. The result, 1048575, lies
    // above the million steps in use. The or-assignments keep the presence bits in byte 0 and the
    // first bit of y in byte 2.
    past.bytes[0] |= 0xF8;
    past.bytes[1] = 0xFF;
    past.bytes[2] |= 0x7F;
    EXPECT_FALSE(decodes(past));
    // A rotation code above the largest one (all ones, which no encoder writes).
    QuantizedTransform rotation;
    ASSERT_TRUE(q.Encode(std::nullopt, Q(1, 0, 0, 0), std::nullopt, rotation));
    // The 3 presence bits and 2 selector bits come first, so the first 10-bit code covers bits 5
    // to 14.
    rotation.bytes[0] |= 0xE0;  // bits 5..7: the first component's low bits
    rotation.bytes[1] = 0xFF;   // bits 8..14 and the next code's first bit
    EXPECT_FALSE(decodes(rotation));
    // A scale that is NaN on the wire.
    QuantizedTransform scale;
    ASSERT_TRUE(q.Encode(std::nullopt, std::nullopt, V(1.0f), scale));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t bits;
    std::memcpy(&bits, &nan, 4);
    for (int i = 0; i < 32; ++i) {  // the first float starts at bit 3
        const int at = 3 + i;
        // Clears one bit and puts in the matching NaN bit, lowest first, leaving its neighbours
        // alone. For i = 5, at is 8, which is bit 0 of byte 1.
        scale.bytes[at / 8] = static_cast<std::uint8_t>((scale.bytes[at / 8] & ~(1u << (at % 8))) |
                                                        (((bits >> i) & 1u) << (at % 8)));
    }
    EXPECT_FALSE(decodes(scale));
}

// Feeds random lengths and contents to Decode. Refusal is fine; whatever is accepted must be
// finite, inside the range and of unit length for a rotation.
TEST(TransformQuantizer, AnyBytesDecodeToFiniteValuesInRangeOrNothing) {
    const TransformQuantizer q = Make(0.01f, 50.0f, 8);
    std::mt19937 random(7);
    int decoded = 0;
    for (int i = 0; i < 200000; ++i) {
        QuantizedTransform packed;
        // The modulus is the capacity plus one, so both an empty form and a completely full one
        // occur.
        packed.count = static_cast<std::int32_t>(random() % (QuantizedTransform::CAPACITY_BYTES + 1));
        for (std::int32_t b = 0; b < packed.count; ++b) packed.bytes[b] = static_cast<std::uint8_t>(random());
        std::optional<V> p, s;
        std::optional<Q> r;
        if (!q.Decode(packed, p, r, s)) continue;
        ++decoded;
        if (p) {
            // ASSERT ends the test at the first bad value instead of repeating the failure over
            // many iterations.
            ASSERT_TRUE(Finite(*p));
            for (int axis = 0; axis < 3; ++axis) ASSERT_LE(std::fabs((*p)[axis]), 50.0f);
        }
        if (r) {
            ASSERT_TRUE(std::isfinite(r->x) && std::isfinite(r->y) && std::isfinite(r->z) && std::isfinite(r->w));
            ASSERT_NEAR(glm::length(*r), 1.0f, 1e-5f);
        }
        if (s) {
            ASSERT_TRUE(Finite(*s));
        }
    }
    EXPECT_GT(decoded, 0);  // some random bytes do fit a layout, and those were checked
}

// The codec writes no length of its own: 3 + 60 bits give 8 bytes and exactly 8 are written.
// Reading takes all that is left as the form, so nothing may follow it in the same payload.
TEST(TransformQuantizer, TheCodecWritesTheBytesBareAndReadsTheRestOfThePayload) {
    const TransformQuantizer q = Make();
    QuantizedTransform packed;
    ASSERT_TRUE(q.Encode(V(1, 2, 3), std::nullopt, std::nullopt, packed));
    NetworkWriter writer;
    ValueCodec<QuantizedTransform>::Write(writer, packed);
    ASSERT_EQ(writer.position, 8);
    EXPECT_EQ(std::memcmp(writer.ToArraySegment().begin(), packed.bytes, 8), 0);
    NetworkReader reader(writer.ToArraySegment());
    const QuantizedTransform read = ValueCodec<QuantizedTransform>::Read(reader);
    EXPECT_EQ(read.count, 8);
    EXPECT_EQ(reader.Residue(), 0);

    // A payload longer than any layout is consumed and marked, never copied past the buffer.
    std::vector<std::uint8_t> big(100, 0xAB);
    NetworkReader over(ArraySegment(big.data(), 0, static_cast<std::int32_t>(big.size())));
    // The count of capacity plus one is the mark for too long, and Decode refuses it, as the
    // damage cases above check. All 100 bytes are consumed all the same.
    EXPECT_EQ(ValueCodec<QuantizedTransform>::Read(over).count, QuantizedTransform::CAPACITY_BYTES + 1);
    EXPECT_EQ(over.Residue(), 0);
}
