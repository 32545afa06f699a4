#include <corvane/net/wire/NetworkReader.h>

#include <string>
#include <unordered_map>

#include <corvane/framework/UtilsKit/StreamPool.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/RateLimitedLog.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {
namespace {
// Error texts carry a dump of the segment; a packet can be tens of kilobytes, so the dump is
// cut to keep log lines readable.
constexpr std::size_t DUMP_LIMIT_BYTES = 256;
}  // namespace

std::span<std::uint8_t> NetworkReader::ReadBytesInternal(std::span<std::uint8_t> bytes, std::int32_t count) {
    if (count < 0) throw ArgumentOutOfRangeException("ReadBytes requires count >= 0");
    if (bytes.size() < static_cast<std::size_t>(count))
        throw EndOfStreamException("Can't read " + std::to_string(count) + " > " + std::to_string(bytes.size()) +
                                   " length.");
    if (Residue() < count) EndReached(count);
    CopyBytes(bytes.data(), Current(), static_cast<std::size_t>(count));
    position += count;
    return bytes;
}

ArraySegment NetworkReader::ReadArraySegmentInternal(std::int32_t count) {
    if (count < 0) throw ArgumentOutOfRangeException("ArraySegment requires count >= 0");
    if (Residue() < count) EndReached(count);
    ArraySegment view(buffer.array, buffer.offset + position, count);
    position += count;
    return view;
}

void NetworkReader::NotEnoughData(std::string (*typeName)(), std::size_t size) const {
    throw EndOfStreamException("ReadBlittable<" + typeName() + "> not enough data in buffer to read " +
                               std::to_string(size) + " bytes: " + Dump());
}

void NetworkReader::EndReached(std::int64_t count) const {
    throw EndOfStreamException("Can't read " + std::to_string(count) + " bytes because it's the end. " + Dump());
}

void NetworkReader::MissingReader(const std::string& typeName) {
    // A peer can cause this once per message it sends (a call argument of a type without a
    // reader), so each type's line is rate-limited. Never destroyed: a late read at exit is safe.
    static auto* limits = new std::unordered_map<std::string, RateLimitedLog>();
    auto& limit = limits->try_emplace(typeName, Engine::LogLevel::Error, 1.0).first->second;
    limit.HitWith(Engine::Time::realTimeAsDouble(), [&] { return "无法获取读取器。读取器类型：" + typeName + "."; });
}

Pooled<NetworkReader> NetworkReader::Pop(ArraySegment segment) {
    auto reader = StreamPool::Pop<NetworkReader>();
    reader->SetBuffer(segment);
    return Pooled<NetworkReader>(std::move(reader));
}

void NetworkReader::Push(std::unique_ptr<NetworkReader> reader) {
    if (reader) StreamPool::Push(std::move(reader));
}

std::string NetworkReader::ToString() const {
    if (!buffer.array) return {};
    return HexDump(buffer.data(), static_cast<std::size_t>(buffer.count));
}

std::string NetworkReader::Dump() const {
    if (!buffer.array) return {};
    return HexDump(buffer.data(), static_cast<std::size_t>(buffer.count), DUMP_LIMIT_BYTES);
}

}  // namespace Corvane::Net
