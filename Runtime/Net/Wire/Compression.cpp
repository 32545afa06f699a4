/*
 * Keeps the cut-short error path out of the inline decoder.
 */
#include <corvane/net/wire/Compression.h>

namespace Corvane::Net {

std::uint64_t Compression::Truncated(NetworkReader& reader) { reader.NotEnoughData(&TypeName<std::uint8_t>::Get, 1); }

}  // namespace Corvane::Net
