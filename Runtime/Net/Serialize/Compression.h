#pragma once
// Compression: the variable-length unsigned integer used for dirty masks. Small values take one
// byte; the 3-byte form is most significant first, the 4- to 9-byte forms least significant first.
#include <cstdint>

#include "Net/Serialize/NetworkReader.h"
#include "Net/Serialize/NetworkWriter.h"

namespace Corvane::Net {

class Compression {
public:
    static void CompressVarUInt(NetworkWriter& writer, std::uint64_t value) {
        if (value <= 240)
            writer.WriteByte(static_cast<std::uint8_t>(value));
        else
            CompressLarge(writer, value);
    }
    /// Consumes nothing when the value is cut short (EndOfStreamException).
    static std::uint64_t DecompressVarUInt(NetworkReader& reader) {
        if (reader.Residue() >= 1) [[likely]] {
            const std::uint8_t b0 = *reader.Current();
            if (b0 <= 240) {
                reader.position += 1;
                return b0;
            }
        }
        return DecompressLarge(reader);
    }

private:
    static void CompressLarge(NetworkWriter& writer, std::uint64_t value);
    static std::uint64_t DecompressLarge(NetworkReader& reader);
};

}  // namespace Corvane::Net
