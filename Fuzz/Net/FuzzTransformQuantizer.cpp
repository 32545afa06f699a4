// Feeds arbitrary bytes to the compressed transform decoder, as a peer can. The first six bytes
// pick a setting (precision, range, rotation bits), the rest is the update. Whatever decodes must
// be finite and in range, with a unit rotation, and must survive a second round trip within the
// setting's bounds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <corvane/net/wire/TransformQuantizer.h>

using namespace Corvane::Net;

namespace {

bool Finite(const Engine::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    TransformCompression setting;
    setting.enabled = true;
    setting.positionPrecision = std::ldexp(1.0f + data[0] / 256.0f, -static_cast<int>(data[1] % 20));  // 2^-19 .. 2
    setting.positionRange = 1.0f + static_cast<float>(data[2] | (data[3] << 8));
    setting.rotationBits = TransformQuantizer::MIN_ROTATION_BITS + data[4] % 13;
    const auto quantizer = TransformQuantizer::Make(setting);
    if (!quantizer) return 0;  // too many steps for the range
    QuantizedTransform packed;
    packed.count = static_cast<std::int32_t>(std::min<std::size_t>(size - 5, QuantizedTransform::CAPACITY_BYTES + 1));
    std::memcpy(packed.bytes, data + 5, std::min<std::size_t>(size - 5, QuantizedTransform::CAPACITY_BYTES));

    std::optional<Engine::Vector3> position, scale;
    std::optional<Engine::Quaternion> rotation;
    if (!quantizer->Decode(packed, position, rotation, scale)) {
        if (position || rotation || scale) std::abort();
        return 0;
    }
    if (position) {
        if (!Finite(*position)) std::abort();
        for (int axis = 0; axis < 3; ++axis)
            if (std::fabs((*position)[axis]) > setting.positionRange) std::abort();
    }
    if (rotation) {
        const Engine::Quaternion& r = *rotation;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w)) std::abort();
        if (std::fabs(glm::length(r) - 1.0f) > 1e-4f) std::abort();
    }
    if (scale && !Finite(*scale)) std::abort();

    QuantizedTransform again;
    if (!quantizer->Encode(position, rotation, scale, again)) std::abort();
    std::optional<Engine::Vector3> p2, s2;
    std::optional<Engine::Quaternion> r2;
    if (!quantizer->Decode(again, p2, r2, s2)) std::abort();
    if (position) {
        const double slack = quantizer->MaxPositionError() + 4.0 * setting.positionRange * 1.2e-7;
        for (int axis = 0; axis < 3; ++axis)
            if (std::fabs(static_cast<double>((*p2)[axis]) - (*position)[axis]) > slack) std::abort();
    }
    if (scale && !(*s2 == *scale)) std::abort();
    return 0;
}
