/*
 * Packs a position, rotation and scale into at most 32 bytes and unpacks them again. Make checks a
 * setting and derives the step counts and bit widths that Encode, Decode and EncodedSize share.
 * Encode writes presence bits and then the parts through BitWriter; Decode reads them in the same
 * order through BitReader and refuses input whose length, codes or padding do not fit. The order
 * and widths must stay equal in all three, and a change of layout belongs in the fingerprint as
 * well, since peers compare that.
 */
#include <corvane/net/wire/TransformQuantizer.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/platform/Reflection/Reflection.h>

ENGINE_TYPE("Corvane.Net", Corvane::Net::TransformCompression);

namespace Corvane::Net {

void TransformCompression::Reflect(Engine::TypeBuilder<TransformCompression>& type) {
    type.Field("enabled", &TransformCompression::enabled)
        .Field("positionPrecision", &TransformCompression::positionPrecision)
        .Field("positionRange", &TransformCompression::positionRange)
        .Field("rotationBits", &TransformCompression::rotationBits);
}

namespace {

// The compressed calls carry a QuantizedTransform; its slots are filled when the library loads,
// before any call can be sent or received.
[[maybe_unused]] const bool codecRegistered = [] {
    NetworkGenerator::Register<QuantizedTransform>();
    return true;
}();

constexpr std::int32_t PRESENCE_BITS = 3;
constexpr std::int32_t INDEX_BITS = 2;
constexpr std::int32_t FLOAT_BITS = 32;
// 1/sqrt(2), the largest size a component of a unit quaternion can have when another one is at
// least as large. Encode and Decode both scale by it.
constexpr double HALF_SQRT2 = 0.70710678118654752440;

// Bits low first within each byte, bytes in order: kept in four little-endian 64-bit words (an
// update has at most 256 bits) and copied to or from the bytes once. `count` is at most 32.
constexpr std::int32_t WORDS = QuantizedTransform::CAPACITY_BYTES / 8;

// Appends values at a running bit position. The words start at zero and Put only ORs into them, so
// unused bits stay zero, which Decode demands of the padding.
class BitWriter {
public:
    void Put(std::uint32_t value, std::int32_t count) {
        const std::uint64_t v = value & ((std::uint64_t{1} << count) - 1);
        const std::int32_t word = bit >> 6, offset = bit & 63;
        words[word] |= v << offset;
        // The value crosses into the next word. With the default setting a position ends at bit
        // 63, so the 2-bit index after it puts its low bit in word 0 and its high bit in word 1.
        // At offset 0 this branch is not taken, which avoids an undefined shift by 64.
        if (offset + count > 64) words[word + 1] |= v >> (64 - offset);
        bit += count;
    }
    [[nodiscard]] std::int32_t Bits() const { return bit; }
    /// The bytes written so far, into `out` (which is all zero); how many.
    std::int32_t CopyTo(std::uint8_t* out) const {
        const std::int32_t count = (bit + 7) / 8;
        for (std::int32_t w = 0; w * 8 < count; ++w) {
            std::uint8_t image[8];
            // Shifting the bytes out gives the same order on any host, whatever its own byte
            // order.
            for (int b = 0; b < 8; ++b) image[b] = static_cast<std::uint8_t>(words[w] >> (8 * b));
            // The last word is copied in part: of 12 bytes, the second word supplies 4.
            std::memcpy(out + 8 * w, image, static_cast<std::size_t>(std::min(8, count - 8 * w)));
        }
        return count;
    }

private:
    std::uint64_t words[WORDS] = {};
    std::int32_t bit = 0;
};

class BitReader {
public:
    // `count` must not exceed the 32 bytes the words hold; Decode checks that before it builds a
    // reader.
    BitReader(const std::uint8_t* bytes, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) words[i >> 3] |= std::uint64_t{bytes[i]} << (8 * (i & 7));
    }
    // Mirrors Put. It does not check for the end of the data, so the caller must know that enough
    // bits are there.
    std::uint32_t Get(std::int32_t count) {
        const std::int32_t word = bit >> 6, offset = bit & 63;
        std::uint64_t v = words[word] >> offset;
        if (offset + count > 64) v |= words[word + 1] << (64 - offset);
        bit += count;
        return static_cast<std::uint32_t>(v & ((std::uint64_t{1} << count) - 1));
    }
    [[nodiscard]] std::int32_t Bits() const { return bit; }

private:
    std::uint64_t words[WORDS] = {};
    std::int32_t bit = 0;
};

// Rounds half away from zero, as llround does, for |x| < 2^62 (every index here), without a
// call into the maths library.
std::int64_t Round(double x) { return static_cast<std::int64_t>(x + (x >= 0 ? 0.5 : -0.5)); }

std::uint32_t FloatBitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

bool Finite(const Engine::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// FNV-1a over the setting's values, so that two peers compare one number.
std::uint32_t FingerprintOf(const TransformCompression& setting) {
    std::uint32_t hash = 2166136261u;
    // Takes each word low byte first, so the hash does not depend on the host's byte order.
    const auto mix = [&](std::uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (word >> (8 * i)) & 0xFFu;
            hash *= 16777619u;
        }
    };
    mix(1);  // the layout's version
    // `enabled` is left out because it does not alter the layout: settings that differ only there
    // get the same fingerprint.
    mix(FloatBitsOf(setting.positionPrecision));
    mix(FloatBitsOf(setting.positionRange));
    mix(static_cast<std::uint32_t>(setting.rotationBits));
    return hash;
}

}  // namespace

std::optional<TransformQuantizer> TransformQuantizer::Make(const TransformCompression& setting, std::string* error) {
    const auto fail = [&](std::string text) -> std::optional<TransformQuantizer> {
        if (error) *error = std::move(text);
        return std::nullopt;
    };
    const double precision = setting.positionPrecision;
    const double range = setting.positionRange;
    if (!std::isfinite(precision) || precision <= 0)
        return fail("positionPrecision must be a positive number (it is " + std::to_string(precision) + ")");
    if (!std::isfinite(range) || range <= 0)
        return fail("positionRange must be a positive number (it is " + std::to_string(range) + ")");
    // Rounded up so that the end of the range keeps the half-step error. With range 1 and
    // precision 0.375 the quotient 2.67 gives 3 steps; 1 becomes index 3, which decodes to 1.125
    // and is clamped back to 1. With 2 steps it would come back as 0.75.
    const double halfSteps = std::ceil(range / precision);
    // Compared as a double, before the cast to int64 below, because the quotient of two floats can
    // be far beyond that type.
    if (halfSteps >= static_cast<double>(MAX_POSITION_STEPS))
        return fail("positionRange / positionPrecision is too large (at most " + std::to_string(MAX_POSITION_STEPS - 1) +
                    " steps each side)");
    if (setting.rotationBits < MIN_ROTATION_BITS || setting.rotationBits > MAX_ROTATION_BITS)
        return fail("rotationBits must lie in " + std::to_string(MIN_ROTATION_BITS) + ".." +
                    std::to_string(MAX_ROTATION_BITS) + " (it is " + std::to_string(setting.rotationBits) + ")");
    TransformQuantizer made;
    made.precision = precision;
    made.range = range;
    made.perStep = 1.0 / precision;
    made.halfSteps = static_cast<std::int64_t>(halfSteps);
    // Codes run from 0 to 2 * halfSteps. The default 500000 steps give a largest code of 1000000,
    // which needs 20 bits.
    made.positionAxisBits = static_cast<std::int32_t>(std::bit_width(static_cast<std::uint64_t>(2 * made.halfSteps)));
    made.rotationComponentBits = setting.rotationBits;
    made.fingerprint = FingerprintOf(setting);
    return made;
}

// Must add up exactly what Encode puts, since Decode refuses any other length. With the defaults,
// position and rotation take 3 + 60 + 32 = 95 bits, so 12 bytes. The widest setting with all three
// parts takes 242 bits, or 31 bytes, within the capacity.
std::int32_t TransformQuantizer::EncodedSize(bool position, bool rotation, bool scale) const {
    std::int32_t bits = PRESENCE_BITS;
    if (position) bits += 3 * positionAxisBits;
    if (rotation) bits += INDEX_BITS + 3 * rotationComponentBits;
    if (scale) bits += 3 * FLOAT_BITS;
    return (bits + 7) / 8;
}

double TransformQuantizer::MaxRotationErrorDegrees() const {
    // Each kept component is off by at most half a step; the rebuilt largest one (never below
    // 1/2) adds at most as much again, and the angle is about twice the distance between the
    // two unit quaternions: under 3.5 steps in all, rounded up to 4.
    const double center = static_cast<double>((1 << (rotationComponentBits - 1)) - 1);
    // At 10 bits the center is 511 and a step about 0.00138, which gives a bound of about 0.32
    // degrees.
    const double step = HALF_SQRT2 / center;
    return 4 * step * 180.0 / std::numbers::pi;
}

bool TransformQuantizer::Encode(const std::optional<Engine::Vector3>& position,
                                const std::optional<Engine::Quaternion>& rotation,
                                const std::optional<Engine::Vector3>& scale, QuantizedTransform& out) const {
    // Cleared first, so a refused update leaves a count of 0, which Decode rejects.
    out = QuantizedTransform();
    if (position && !Finite(*position)) return false;
    if (scale && !Finite(*scale)) return false;
    double q[4] = {};
    if (rotation) {
        q[0] = rotation->x;
        q[1] = rotation->y;
        q[2] = rotation->z;
        q[3] = rotation->w;
        const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // Catches NaN and infinite components as well as a quaternion too short to give a
        // direction. The squares are taken in double, so large finite floats do not overflow.
        if (!std::isfinite(length) || length < 1e-6) return false;
        for (double& c : q) c *= 1.0 / length;
    }

    BitWriter bits;
    bits.Put((position ? 1u : 0u) | (rotation ? 2u : 0u) | (scale ? 4u : 0u), PRESENCE_BITS);
    if (position) {
        for (int axis = 0; axis < 3; ++axis) {
            // Clamped before rounding, so the cast to an integer in Round stays in range however
            // far away the position is.
            const double v = std::clamp(static_cast<double>((*position)[axis]), -range, range);
            const std::int64_t index = std::clamp<std::int64_t>(Round(v * perStep), -halfSteps, halfSteps);
            // Shifted by halfSteps so that the code is not negative. With the defaults 1.2344 m
            // becomes index 1234 and code 501234, and decodes to about 1.234 m.
            bits.Put(static_cast<std::uint32_t>(index + halfSteps), positionAxisBits);
        }
    }
    if (rotation) {
        // q and -q are the same rotation: make the largest component positive and drop it.
        int largest = 0;
        // On a tie the lower index wins, so four equal components drop x. Decode reads the index
        // and does not depend on that choice.
        for (int i = 1; i < 4; ++i)
            if (std::fabs(q[i]) > std::fabs(q[largest])) largest = i;
        const double sign = q[largest] < 0 ? -1.0 : 1.0;
        // An odd number of codes, 0 to 2 * center, lets zero be sent exactly. At 10 bits that is 0
        // to 1022, and 1023 stays unused.
        const std::int64_t center = (std::int64_t{1} << (rotationComponentBits - 1)) - 1;
        bits.Put(static_cast<std::uint32_t>(largest), INDEX_BITS);
        for (int i = 0; i < 4; ++i) {
            if (i == largest) continue;
            const double c = std::clamp(sign * q[i], -HALF_SQRT2, HALF_SQRT2);
            // At 10 bits a component of 0.5 scales to 361.3, rounds to 361 and is sent as 872.
            // Decode turns that into about 0.4995.
            const std::int64_t code =
                std::clamp<std::int64_t>(Round(c * static_cast<double>(center) / HALF_SQRT2) + center, 0, 2 * center);
            bits.Put(static_cast<std::uint32_t>(code), rotationComponentBits);
        }
    }
    if (scale) {
        for (int axis = 0; axis < 3; ++axis) bits.Put(FloatBitsOf((*scale)[axis]), FLOAT_BITS);
    }
    out.count = bits.CopyTo(out.bytes);
    return true;
}

bool TransformQuantizer::Decode(const QuantizedTransform& in, std::optional<Engine::Vector3>& position,
                                std::optional<Engine::Quaternion>& rotation,
                                std::optional<Engine::Vector3>& scale) const {
    position.reset();
    rotation.reset();
    scale.reset();
    // Also turns away the count of CAPACITY_BYTES + 1 with which the codec marks an oversized
    // read.
    if (in.count < 1 || in.count > QuantizedTransform::CAPACITY_BYTES) return false;
    BitReader bits(in.bytes, in.count);
    const std::uint32_t presence = bits.Get(PRESENCE_BITS);
    const bool hasPosition = presence & 1u, hasRotation = presence & 2u, hasScale = presence & 4u;
    // Once the length matches the presence bits, the reads below stay within the bytes received.
    if (in.count != EncodedSize(hasPosition, hasRotation, hasScale)) return false;

    // Collected in locals and handed over at the end, so a refusal halfway leaves the outputs
    // empty.
    std::optional<Engine::Vector3> p, s;
    std::optional<Engine::Quaternion> r;
    if (hasPosition) {
        Engine::Vector3 v;
        for (int axis = 0; axis < 3; ++axis) {
            const std::int64_t code = bits.Get(positionAxisBits);
            // The bit width can hold more than the largest code: 20 bits reach 1048575, while the
            // defaults end at 1000000.
            if (code > 2 * halfSteps) return false;
            const double value = static_cast<double>(code - halfSteps) * precision;
            v[axis] = static_cast<float>(std::clamp(value, -range, range));
        }
        p = v;
    }
    if (hasRotation) {
        const int largest = static_cast<int>(bits.Get(INDEX_BITS));
        const std::int64_t center = (std::int64_t{1} << (rotationComponentBits - 1)) - 1;
        double q[4] = {};
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            if (i == largest) continue;
            const std::int64_t code = bits.Get(rotationComponentBits);
            if (code > 2 * center) return false;
            q[i] = static_cast<double>(code - center) / static_cast<double>(center) * HALF_SQRT2;
            sum += q[i] * q[i];
        }
        // Three codes at their extremes give a sum of 1.5, and the root of a negative number would
        // be NaN. The dropped component then becomes 0 and the division by the length restores a
        // unit quaternion.
        q[largest] = std::sqrt(std::max(0.0, 1.0 - sum));
        // Codes no encoder writes may describe more than unit length (never less).
        const double length = std::sqrt(sum + q[largest] * q[largest]);
        // The constructor takes w first, while q holds x, y, z, w.
        r = Engine::Quaternion(static_cast<float>(q[3] / length), static_cast<float>(q[0] / length),
                               static_cast<float>(q[1] / length), static_cast<float>(q[2] / length));
    }
    if (hasScale) {
        Engine::Vector3 v;
        for (int axis = 0; axis < 3; ++axis) v[axis] = std::bit_cast<float>(bits.Get(FLOAT_BITS));
        // Raw float bits can spell NaN or infinity, which the integer codes of the other parts
        // cannot.
        if (!Finite(v)) return false;
        s = v;
    }
    // The padding of the last byte is zero in every update this layout writes.
    const std::int32_t used = bits.Bits();
    // A position alone with the defaults uses 63 bits, so the top bit of byte 7 is tested. When
    // the bits fill the last byte there is no padding, and the index would point past the data.
    if (used % 8 != 0 && (in.bytes[used / 8] >> (used % 8)) != 0) return false;
    position = p;
    rotation = r;
    scale = s;
    return true;
}

}  // namespace Corvane::Net
