#pragma once
// TransformQuantizer: the compact form of a transform update, for peers that agreed on the same
// TransformCompression setting. Positions become integers of `positionPrecision` metres within
// ±`positionRange` per axis; a rotation is sent as its three smallest components (the largest is
// dropped, its index in 2 bits, and rebuilt from the unit length) at `rotationBits` each; a scale
// keeps its three floats (it is sent only when it changes). Everything is bit-packed behind three
// presence bits, low bit first:
//
//     presence (position, rotation, scale) | position x, y, z | largest index, a, b, c | scale x, y, z
//
// With the defaults (1 mm within ±500 m, 10 bits) a moving position is 3 + 3 × 20 bits = 8 bytes
// and a rotation adds 32 bits. Decoding never yields a value outside the range or a NaN: bytes
// that do not match the setting's layout exactly (length, padding, a float that is not finite)
// are refused whole. The setting is a plain value owned by the component that carries it; a
// quantizer is a small immutable value made from a valid setting.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/ValueCodec.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {
template <class T>
class TypeBuilder;
}

namespace Corvane::Net {

/// How a transform's updates are compressed; off by default (then the plain form is sent).
struct TransformCompression {
    bool enabled = false;
    /// Metres per step of a quantized position (half of it is the largest error).
    float positionPrecision = 0.001f;
    /// Positions are clamped to [-range, range] on each axis before they are sent.
    float positionRange = 500.0f;
    /// Bits of each of the three smaller rotation components (4 to 16).
    std::int32_t rotationBits = 10;

    static constexpr const char* FullName = "Corvane.Net.TransformCompression";
    /// Its fields for templates ("enabled", "positionPrecision", "positionRange", "rotationBits").
    static void Reflect(Engine::TypeBuilder<TransformCompression>& type);
};

/// The packed bytes of one update: the whole argument of the compressed calls. Its codec writes
/// the bytes without a length and reads whatever is left in the reader, so it is only ever the
/// last value of a payload (the calls' argument lists are length-delimited already).
struct QuantizedTransform {
    static constexpr std::int32_t CAPACITY_BYTES = 32;
    std::uint8_t bytes[CAPACITY_BYTES] = {};
    /// Bytes used; CAPACITY_BYTES + 1 marks a read that found more bytes than any layout has.
    std::int32_t count = 0;

    static constexpr const char* FullName = "Corvane.Net.QuantizedTransform";
};

template <>
struct ValueCodec<QuantizedTransform> {
    static void Write(NetworkWriter& writer, const QuantizedTransform& value) {
        writer.WriteBytesInternal(value.bytes, 0, value.count);
    }
    static QuantizedTransform Read(NetworkReader& reader) {
        QuantizedTransform value;
        const std::int32_t left = reader.Residue();
        if (left > QuantizedTransform::CAPACITY_BYTES) {
            value.count = QuantizedTransform::CAPACITY_BYTES + 1;
            reader.position += left;
            return value;
        }
        if (left > 0) reader.ReadBytesInternal(std::span<std::uint8_t>(value.bytes, QuantizedTransform::CAPACITY_BYTES), left);
        value.count = left;
        return value;
    }
};

class TransformQuantizer {
public:
    static constexpr std::int32_t MIN_ROTATION_BITS = 4;
    static constexpr std::int32_t MAX_ROTATION_BITS = 16;
    /// Largest quantized position index: 2^30, so an axis needs at most 31 bits.
    static constexpr std::int64_t MAX_POSITION_STEPS = std::int64_t{1} << 30;

    /// The quantizer of `setting` (its `enabled` flag is not looked at); none with `error` set
    /// when a value is out of its bounds (precision or range not positive and finite, too many
    /// steps, rotation bits outside 4..16).
    static std::optional<TransformQuantizer> Make(const TransformCompression& setting, std::string* error = nullptr);

    /// Packs the present values. False (nothing usable in `out`) when one of them is not finite
    /// or a rotation has no length; positions outside the range are clamped to it.
    bool Encode(const std::optional<Engine::Vector3>& position, const std::optional<Engine::Quaternion>& rotation,
                const std::optional<Engine::Vector3>& scale, QuantizedTransform& out) const;
    /// Unpacks `in`. False, with the outputs left empty, when the bytes do not have exactly this
    /// setting's layout.
    bool Decode(const QuantizedTransform& in, std::optional<Engine::Vector3>& position,
                std::optional<Engine::Quaternion>& rotation, std::optional<Engine::Vector3>& scale) const;

    /// Bits of one quantized position axis.
    [[nodiscard]] std::int32_t positionBits() const { return positionAxisBits; }
    [[nodiscard]] std::int32_t rotationBits() const { return rotationComponentBits; }
    /// Bytes of an update carrying the given parts.
    [[nodiscard]] std::int32_t EncodedSize(bool position, bool rotation, bool scale) const;
    /// The largest distance between a position in range and its decoded value, per axis.
    [[nodiscard]] double MaxPositionError() const { return precision / 2; }
    /// The largest angle (degrees) between a rotation and its decoded value.
    [[nodiscard]] double MaxRotationErrorDegrees() const;
    /// A hash of the setting's values: peers compare it to know they decode alike.
    [[nodiscard]] std::uint32_t Fingerprint() const { return fingerprint; }

private:
    TransformQuantizer() = default;

    double precision = 0;
    double perStep = 0;  // 1 / precision
    double range = 0;
    std::int64_t halfSteps = 0;  // indexes run over [-halfSteps, halfSteps]
    std::int32_t positionAxisBits = 0;
    std::int32_t rotationComponentBits = 0;
    std::uint32_t fingerprint = 0;
};

}  // namespace Corvane::Net
