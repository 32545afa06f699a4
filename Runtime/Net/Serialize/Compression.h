#pragma once
// Compression: the variable-length unsigned integer used for dirty masks. Small values take one
// byte; the 3-byte form is most significant first, the 4- to 9-byte forms least significant first.
#include <cstdint>

#include "Net/Serialize/NetworkReader.h"
#include "Net/Serialize/NetworkWriter.h"

namespace Corvane::Net {

class Compression {
public:
    static void CompressVarUInt(NetworkWriter& writer, std::uint64_t value);
    /// Consumes nothing when the value is cut short (EndOfStreamException).
    static std::uint64_t DecompressVarUInt(NetworkReader& reader);
};

} // namespace Corvane::Net
