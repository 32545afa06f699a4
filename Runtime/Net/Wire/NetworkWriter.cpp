/*
 * Holds the paths of the writer that are too rare or too large to inline: growing, errors, pooling
 * and dumps. The header's write methods come here once the buffer is full; Grow then swaps in a
 * larger one, so pointers and views taken earlier are invalid afterwards.
 */
#include <corvane/net/wire/NetworkWriter.h>

#include <algorithm>
#include <limits>

#include <corvane/framework/UtilsKit/StreamPool.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

NetworkWriter::NetworkWriter()
    : buffer(std::make_unique_for_overwrite<std::uint8_t[]>(DEFAULT_CAPACITY_BYTES)), capacity(DEFAULT_CAPACITY_BYTES) {}

void NetworkWriter::Grow(std::int64_t required) {
    constexpr std::int64_t LARGEST = std::numeric_limits<std::int32_t>::max();
    if (required > LARGEST) throw OverflowException("Arithmetic operation resulted in an overflow.");
    // Doubling keeps repeated small writes cheap: from 1500, a need of 1501 gives 3000, while 5000
    // gives 5000. The 64-bit arithmetic lets the doubled value pass the int32 limit before it is
    // clamped.
    const std::int64_t next = std::min(LARGEST, std::max(required, 2 * static_cast<std::int64_t>(capacity)));
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(next));
    if (position > 0) std::memcpy(bigger.get(), buffer.get(), static_cast<std::size_t>(position));
    buffer = std::move(bigger);
    capacity = static_cast<std::int32_t>(next);
}

void NetworkWriter::WriteBytesGrowing(const std::uint8_t* from, std::int32_t count) {
    const std::uint8_t* old = buffer.get();
    const bool own = old && from >= old && from + count <= old + position;
    // Grow frees the old buffer, so a source inside it is remembered as an offset and found again
    // in the new one.
    const std::ptrdiff_t ownOffset = own ? from - old : 0;
    Grow(static_cast<std::int64_t>(position) + count);
    if (own) from = buffer.get() + ownOffset;
    std::memcpy(buffer.get() + position, from, static_cast<std::size_t>(count));
    position += count;
}

void NetworkWriter::NegativeCount() { throw ArgumentOutOfRangeException("WriteBytes requires count >= 0"); }

std::vector<std::uint8_t> NetworkWriter::ToArray() const { return {buffer.get(), buffer.get() + position}; }

void NetworkWriter::MissingWriter(const std::string& typeName) {
    Engine::Log::Error("无法获取写入器。写入器类型：" + typeName);
}

Pooled<NetworkWriter> NetworkWriter::Pop() {
    auto writer = StreamPool::Pop<NetworkWriter>();
    // Reset on the way out, because Push returns writers with their last position.
    writer->position = 0;
    return Pooled<NetworkWriter>(std::move(writer));
}

void NetworkWriter::Push(std::unique_ptr<NetworkWriter> writer) {
    // Null is accepted: NetworkWriterPack's destructor pushes its current writer even when there
    // is none.
    if (writer) StreamPool::Push(std::move(writer));
}

std::string NetworkWriter::ToString() const { return HexDump(buffer.get(), static_cast<std::size_t>(position)); }

std::string HexDump(const std::uint8_t* data, std::size_t count, std::size_t limit) {
    static constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    const std::size_t shown = limit != 0 ? std::min(count, limit) : count;
    std::string text;
    // Three characters a byte, plus four for the cut mark: three bytes with limit 2 give 0A-FF-...
    text.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) text += '-';
        text += HEX_DIGITS[data[i] >> 4];
        text += HEX_DIGITS[data[i] & 0xF];
    }
    if (shown < count) text += "-...";
    return text;
}

}  // namespace Corvane::Net
