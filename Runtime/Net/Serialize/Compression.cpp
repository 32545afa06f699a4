#include "Net/Serialize/Compression.h"

namespace Corvane::Net {

void Compression::CompressVarUInt(NetworkWriter& writer, std::uint64_t value) {
    if (value <= 240) {
        writer.WriteByte(static_cast<std::uint8_t>(value));
        return;
    }
    if (value <= 2287) {
        const std::uint64_t rest = value - 240;
        writer.WriteByte(static_cast<std::uint8_t>(241 + (rest >> 8)));
        writer.WriteByte(static_cast<std::uint8_t>(rest & 0xFF));
        return;
    }
    if (value <= 67823) {
        const std::uint64_t rest = value - 2288;
        writer.WriteByte(249);
        writer.WriteByte(static_cast<std::uint8_t>(rest >> 8));
        writer.WriteByte(static_cast<std::uint8_t>(rest & 0xFF));
        return;
    }
    int bytes = 3;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
    std::uint8_t image[9];
    image[0] = static_cast<std::uint8_t>(250 + (bytes - 3));
    for (int i = 0; i < bytes; ++i) image[1 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    writer.WriteBytesInternal(image, 0, bytes + 1);
}

std::uint64_t Compression::DecompressVarUInt(NetworkReader& reader) {
    if (reader.Residue() < 1) reader.NotEnoughData(&TypeName<std::uint8_t>::Get, 1);
    const std::uint8_t* at = reader.Current();
    const std::uint8_t b0 = at[0];
    const int length = b0 <= 240 ? 1 : b0 <= 248 ? 2 : b0 == 249 ? 3 : 1 + (b0 - 247);
    if (reader.Residue() < length) reader.NotEnoughData(&TypeName<std::uint8_t>::Get, 1);
    reader.position += length;
    if (b0 <= 240) return b0;
    if (b0 <= 248) return (static_cast<std::uint64_t>(b0 - 241) << 8) + at[1] + 240;
    if (b0 == 249) return 2288 + (static_cast<std::uint64_t>(at[1]) << 8) + at[2];
    std::uint64_t value = 0;
    for (int i = length - 2; i >= 0; --i) value = (value << 8) | at[1 + i];
    return value;
}

} // namespace Corvane::Net
