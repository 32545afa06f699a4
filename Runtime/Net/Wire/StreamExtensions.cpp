/*
 * Encodes and decodes the values that need more than a plain memory copy: text, byte blocks,
 * GUIDs, URIs and dates. Prefixes store the size plus one, which keeps an absent value (0) apart
 * from an empty one (1). Composite reads hold a Rewind, whose destructor restores the position
 * when an exception leaves the method before Commit. Every successful exit must therefore commit,
 * including the one for an absent value.
 */
#include <corvane/net/wire/StreamExtensions.h>

#include <limits>

#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/wire/Utf8.h>

namespace Corvane::Net {

void StreamExtensions::WriteUtf8(NetworkWriter& writer, const char* data, std::size_t count) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    // Both checks run before the writer is touched, so rejected text leaves no partial bytes
    // behind.
    if (const auto bad = Utf8::FindInvalid(bytes, count); bad != std::string_view::npos)
        throw EncoderFallbackException("Unable to translate bytes [" + HexDump(bytes + bad, 1) + "] at index " +
                                       std::to_string(bad) + " to UTF-8.");
    if (count > NetworkConst::MaxStringLength)
        throw IndexOutOfRangeException("String value too long: " + std::to_string(count) + " > " +
                                       std::to_string(NetworkConst::MaxStringLength));
    // Encoded in place behind a 2-byte gap; the prefix goes in once the size is accepted.
    writer.EnsureCapacity(static_cast<std::int64_t>(writer.position) + 2 + static_cast<std::int64_t>(count));
    // Fetched only after EnsureCapacity, which may replace the buffer.
    std::uint8_t* at = writer.data() + writer.position;
    CopyBytes(at + 2, bytes, count);
    // An empty string is sent as 1 and "abc" as 4, followed by its three bytes.
    const auto prefix = static_cast<std::uint16_t>(count + 1);
    std::memcpy(at, &prefix, 2);
    writer.position += static_cast<std::int32_t>(count + 2);
}

std::optional<std::string> StreamExtensions::ReadString(NetworkReader& reader) {
    Rewind rewind(reader);
    const std::uint16_t prefix = reader.ReadUShort();
    if (prefix == 0) {
        // Absent is a complete read, so the two prefix bytes stay consumed.
        rewind.Commit();
        return std::nullopt;
    }
    const std::int32_t count = prefix - 1;
    // Comes before the UTF-8 scan, which would otherwise run past the end of the segment.
    if (reader.Residue() < count) reader.EndReached(count);
    const std::uint8_t* bytes = reader.Current();
    if (const auto bad = Utf8::FindInvalid(bytes, static_cast<std::size_t>(count)); bad != std::string_view::npos)
        throw DecoderFallbackException("Unable to translate bytes [" + HexDump(bytes + bad, 1) + "] at index " +
                                       std::to_string(bad) + " from UTF-8 to Unicode.");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
    reader.position += count;
    rewind.Commit();
    return text;
}

namespace {
// The byte count behind a uint32 block prefix (n - 1), checked against the int32 range and the
// bytes left; nullopt for the absent block. Consumes the prefix.
std::optional<std::int32_t> BlockCount(NetworkReader& reader) {
    const std::uint32_t prefix = reader.ReadUInt();
    if (prefix == 0) return std::nullopt;
    const std::uint32_t count = prefix - 1;
    // Keeps the casts below from turning negative and slipping past the Residue check: prefix
    // 2147483648 gives 2147483647, the largest count accepted, and one more throws.
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw OverflowException("Arithmetic operation resulted in an overflow.");
    if (reader.Residue() < static_cast<std::int32_t>(count)) reader.EndReached(count);
    return static_cast<std::int32_t>(count);
}
}  // namespace

std::optional<std::vector<std::uint8_t>> StreamExtensions::ReadBytes(NetworkReader& reader) {
    Rewind rewind(reader);
    const auto count = BlockCount(reader);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (count) {
        // Prefix 1 yields a present but empty vector; only prefix 0 leaves the optional empty.
        bytes.emplace(reader.Current(), reader.Current() + *count);
        reader.position += *count;
    }
    rewind.Commit();
    return bytes;
}

std::vector<std::uint8_t> StreamExtensions::ReadBytes(NetworkReader& reader, std::int32_t count) {
    if (count < 0) throw ArgumentOutOfRangeException("ReadBytes requires count >= 0");
    // Checked before allocating, so a hostile count costs nothing.
    if (reader.Residue() < count) reader.EndReached(count);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    reader.ReadBytesInternal(bytes, count);
    return bytes;
}

ArraySegment StreamExtensions::ReadArraySegmentChecked(NetworkReader& reader) {
    Rewind rewind(reader);
    const auto count = BlockCount(reader);
    ArraySegment segment;
    // Points into the reader's memory instead of copying, so the result is usable only as long as
    // that memory. An absent block keeps the default segment.
    if (count) segment = reader.ReadArraySegmentInternal(*count);
    rewind.Commit();
    return segment;
}

void StreamExtensions::ArrayTooLarge(std::int64_t count) {
    throw EndOfStreamException("Received array that is too large: " + std::to_string(count));
}

std::optional<Engine::Quaternion> StreamExtensions::ReadQuaternionNullable(NetworkReader& reader) {
    Rewind rewind(reader);
    std::optional<Engine::Quaternion> value;
    // Any nonzero byte counts as present, though the writer sends only 1. If the quaternion is cut
    // short, the Rewind gives the presence byte back too.
    if (reader.ReadByte() != 0) value = ReadQuaternion(reader);
    rewind.Commit();
    return value;
}

void StreamExtensions::WriteGuid(NetworkWriter& writer, const Guid& value) {
    const auto bytes = value.ToByteArray();
    writer.WriteBytesInternal(bytes.data(), 0, 16);
}

Guid StreamExtensions::ReadGuid(NetworkReader& reader) {
    // One check covers the whole fixed size before anything is consumed, so no Rewind is needed.
    if (reader.Residue() < 16) throw EndOfStreamException("ReadGuid out of range: " + reader.Dump());
    const Guid value = Guid::FromByteArray(reader.Current());
    reader.position += 16;
    return value;
}

std::optional<Uri> StreamExtensions::ReadUri(NetworkReader& reader) {
    Rewind rewind(reader);
    const auto text = ReadString(reader);
    std::optional<Uri> uri;
    // ReadString has already committed its own Rewind by now; the outer one puts the text back if
    // parsing it throws. Blank text is consumed and reported as absent.
    if (text && text->find_first_not_of(" \t\r\n\f\v") != std::string::npos) uri.emplace(*text);
    rewind.Commit();
    return uri;
}

DateTime StreamExtensions::ReadDateTime(NetworkReader& reader) {
    Rewind rewind(reader);
    // The read itself may succeed and the conversion still throw, in which case the Rewind returns
    // the eight bytes.
    const DateTime value = DateTime::FromOADate(reader.ReadDouble());
    rewind.Commit();
    return value;
}

}  // namespace Corvane::Net
