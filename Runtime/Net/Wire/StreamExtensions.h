#pragma once
// StreamExtensions: the codecs of every value kind that travels in messages, on top of the
// primitives of NetworkWriter/NetworkReader. Length-prefixed kinds are bounded by the bytes
// present: no prefix read from the wire allocates more than the remaining bytes can hold.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/net/wire/DateTime.h>
#include <corvane/net/wire/Guid.h>
#include <corvane/net/wire/Uri.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/Rewind.h>
#include <corvane/platform/Math/Math.h>
#include <corvane/platform/Math/Plane.h>
#include <corvane/platform/Math/Ray.h>
#include <corvane/platform/Math/Rect.h>

// Declared only: the texture codecs live in TextureCodecs.cpp, so that every message does not
// pull in the image types (include <corvane/net/wire/TextureCodecs.h> to use them).
namespace Engine {
class Texture2D;
class Sprite;
}  // namespace Engine

namespace Corvane::Net {

class StreamExtensions {
public:
    // Text: uint16 prefix, 0 = absent, else byte count + 1, then the UTF-8 bytes.
    static void WriteString(NetworkWriter& writer, std::string_view value) {
        WriteUtf8(writer, value.data(), value.size());
    }
    static void WriteString(NetworkWriter& writer, const std::string& value) {
        WriteUtf8(writer, value.data(), value.size());
    }
    static void WriteString(NetworkWriter& writer, const char* value) {
        if (value)
            WriteString(writer, std::string_view(value));
        else
            writer.WriteUShort(0);
    }
    static void WriteString(NetworkWriter& writer, const std::optional<std::string>& value) {
        if (value)
            WriteString(writer, *value);
        else
            writer.WriteUShort(0);
    }
    static void WriteString(NetworkWriter& writer, std::nullopt_t) { writer.WriteUShort(0); }
    static std::optional<std::string> ReadString(NetworkReader& reader);

    // Byte blocks: uint32 prefix, 0 = absent, else byte count + 1, then the bytes.
    static void WriteBytes(NetworkWriter& writer, const std::uint8_t* array, std::int32_t offset, std::int32_t count) {
        if (!array) {
            writer.WriteUInt(0);
            return;
        }
        if (count < 0 || offset < 0) [[unlikely]]
            throw ArgumentOutOfRangeException("WriteBytes requires count >= 0");
        std::uint8_t* at = writer.Reserve(4 + static_cast<std::size_t>(count));
        const std::uint32_t prefix = static_cast<std::uint32_t>(count) + 1u;
        std::memcpy(at, &prefix, 4);
        CopyBytes(at + 4, array + offset, static_cast<std::size_t>(count));
        writer.position += 4 + count;
    }
    static void WriteBytes(NetworkWriter& writer, const std::vector<std::uint8_t>& array) {
        WriteBytes(writer, array.empty() ? ArraySegment::Empty() : array.data(), 0,
                   static_cast<std::int32_t>(array.size()));
    }
    static void WriteBytes(NetworkWriter& writer, const std::optional<std::vector<std::uint8_t>>& array) {
        if (array)
            WriteBytes(writer, *array);
        else
            writer.WriteUInt(0);
    }
    static void WriteArraySegment(NetworkWriter& writer, ArraySegment segment) {
        if (segment.array)
            WriteBytes(writer, segment.array, segment.offset, segment.count);
        else
            writer.WriteUInt(0);
    }
    static std::optional<std::vector<std::uint8_t>> ReadBytes(NetworkReader& reader);
    /// Exactly `count` bytes, no prefix.
    static std::vector<std::uint8_t> ReadBytes(NetworkReader& reader, std::int32_t count);
    /// A view into the reader's own segment; the absent block is the segment without array.
    static ArraySegment ReadArraySegment(NetworkReader& reader) {
        // Fast path: a present block that fits; anything else takes the checked path.
        if (reader.Residue() >= 4) [[likely]] {
            std::uint32_t prefix;
            std::memcpy(&prefix, reader.Current(), 4);
            if (prefix != 0 && prefix - 1 <= static_cast<std::uint32_t>(reader.Residue() - 4)) {
                const auto count = static_cast<std::int32_t>(prefix - 1);
                ArraySegment view(reader.buffer.array, reader.buffer.offset + reader.position + 4, count);
                reader.position += 4 + count;
                return view;
            }
        }
        return ReadArraySegmentChecked(reader);
    }

    // Generic arrays and lists: int32 count (-1 = absent), then each element by Write<T>.
    template <class T>
    static void WriteArray(NetworkWriter& writer, const std::optional<std::vector<T>>& array) {
        if (array)
            WriteArraySegment<T>(writer, std::span<const T>(*array));
        else
            writer.WriteInt(-1);
    }
    template <class T>
    static void WriteArray(NetworkWriter& writer, std::span<const T> array) {
        WriteArraySegment<T>(writer, array);
    }
    template <class T>
    static void WriteList(NetworkWriter& writer, const std::optional<std::vector<T>>& list) {
        WriteArray<T>(writer, list);
    }
    /// Count, then the elements; no absent marker (read back with ReadArray).
    template <class T>
    static void WriteArraySegment(NetworkWriter& writer, std::span<const T> segment) {
        writer.WriteInt(static_cast<std::int32_t>(segment.size()));
        for (const T& item : segment) writer.Write<T>(item);
    }
    template <class T>
    static std::optional<std::vector<T>> ReadArray(NetworkReader& reader) {
        Rewind rewind(reader);
        const std::int32_t count = reader.ReadInt();
        if (count < 0) {
            rewind.Commit();
            return std::nullopt;
        }
        // Every element takes at least one byte, so a count beyond the bytes left is a lie.
        if (count > reader.Residue()) ArrayTooLarge(count);
        std::vector<T> items;
        items.reserve(ReserveFor<T>(count, reader.Residue()));
        for (std::int32_t i = 0; i < count; ++i) items.push_back(reader.Read<T>());
        rewind.Commit();
        return items;
    }
    template <class T>
    static std::optional<std::vector<T>> ReadList(NetworkReader& reader) {
        return ReadArray<T>(reader);
    }

    // Optional vector and quaternion: presence byte, then the value.
    static void WriteVector3Nullable(NetworkWriter& writer, const std::optional<Engine::Vector3>& value) {
        writer.WriteBlittableNullable(value);
    }
    static std::optional<Engine::Vector3> ReadVector3Nullable(NetworkReader& reader) {
        return reader.ReadBlittableNullable<Engine::Vector3>();
    }
    static void WriteQuaternionNullable(NetworkWriter& writer, const std::optional<Engine::Quaternion>& value) {
        writer.WriteByte(value ? 1 : 0);
        if (value) WriteQuaternion(writer, *value);
    }
    static std::optional<Engine::Quaternion> ReadQuaternionNullable(NetworkReader& reader);

    // Engine math kinds: their fields in order, floats as IEEE single, integers as int32.
    static void WriteVector2(NetworkWriter& writer, const Engine::Vector2& value) { writer.WriteBlittable(value); }
    static void WriteVector3(NetworkWriter& writer, const Engine::Vector3& value) { writer.WriteBlittable(value); }
    static void WriteVector4(NetworkWriter& writer, const Engine::Vector4& value) { writer.WriteBlittable(value); }
    static void WriteVector2Int(NetworkWriter& writer, const Engine::Vector2Int& value) {
        writer.WriteBlittable(value);
    }
    static void WriteVector3Int(NetworkWriter& writer, const Engine::Vector3Int& value) {
        writer.WriteBlittable(value);
    }
    static void WriteColor(NetworkWriter& writer, const Engine::Color& value) { writer.WriteBlittable(value); }
    static void WriteColor32(NetworkWriter& writer, const Engine::Color32& value) { writer.WriteBlittable(value); }
    static void WriteQuaternion(NetworkWriter& writer, Engine::Quaternion value) {
        writer.WriteBlittable(QuaternionImage{value.x, value.y, value.z, value.w});
    }
    static void WriteRect(NetworkWriter& writer, Engine::Rect value) {
        WriteVector2(writer, value.position());
        WriteVector2(writer, value.size());
    }
    static void WritePlane(NetworkWriter& writer, Engine::Plane value) {
        WriteVector3(writer, value.normal);
        writer.WriteFloat(value.distance);
    }
    static void WriteRay(NetworkWriter& writer, Engine::Ray value) {
        WriteVector3(writer, value.origin);
        WriteVector3(writer, value.direction);
    }
    static void WriteMatrix4x4(NetworkWriter& writer, const Engine::Matrix4x4& value) { writer.WriteBlittable(value); }

    static Engine::Vector2 ReadVector2(NetworkReader& reader) { return reader.ReadBlittable<Engine::Vector2>(); }
    static Engine::Vector3 ReadVector3(NetworkReader& reader) { return reader.ReadBlittable<Engine::Vector3>(); }
    static Engine::Vector4 ReadVector4(NetworkReader& reader) { return reader.ReadBlittable<Engine::Vector4>(); }
    static Engine::Vector2Int ReadVector2Int(NetworkReader& reader) {
        return reader.ReadBlittable<Engine::Vector2Int>();
    }
    static Engine::Vector3Int ReadVector3Int(NetworkReader& reader) {
        return reader.ReadBlittable<Engine::Vector3Int>();
    }
    static Engine::Color ReadColor(NetworkReader& reader) { return reader.ReadBlittable<Engine::Color>(); }
    static Engine::Color32 ReadColor32(NetworkReader& reader) { return reader.ReadBlittable<Engine::Color32>(); }
    static Engine::Quaternion ReadQuaternion(NetworkReader& reader) {
        const auto q = reader.ReadBlittable<QuaternionImage>();
        return Engine::Quaternion(q.w, q.x, q.y, q.z);
    }
    static Engine::Rect ReadRect(NetworkReader& reader) {
        const auto image = reader.ReadBlittable<RectImage>();
        return Engine::Rect(image.x, image.y, image.width, image.height);
    }
    /// Rebuilt through the plane constructor, which normalises the normal.
    static Engine::Plane ReadPlane(NetworkReader& reader) {
        const auto image = reader.ReadBlittable<RectImage>();
        return Engine::Plane(Engine::Vector3(image.x, image.y, image.width), image.height);
    }
    /// Rebuilt through the ray constructor, which normalises the direction.
    static Engine::Ray ReadRay(NetworkReader& reader) {
        const auto image = reader.ReadBlittable<RayImage>();
        return Engine::Ray(image.origin, image.direction);
    }
    static Engine::Matrix4x4 ReadMatrix4x4(NetworkReader& reader) { return reader.ReadBlittable<Engine::Matrix4x4>(); }

    // Identifiers and dates.
    static void WriteGuid(NetworkWriter& writer, const Guid& value);
    static Guid ReadGuid(NetworkReader& reader);
    static void WriteUri(NetworkWriter& writer, const std::optional<Uri>& value) {
        if (value)
            WriteString(writer, value->ToString());
        else
            writer.WriteUShort(0);
    }
    /// Absent, empty or blank text is the absent URI; other text must parse (UriFormatException).
    static std::optional<Uri> ReadUri(NetworkReader& reader);
    static void WriteDateTime(NetworkWriter& writer, DateTime value) { writer.WriteDouble(value.ToOADate()); }
    static DateTime ReadDateTime(NetworkReader& reader);

    // Textures: int16 width (-1 = absent), int16 height, then the pixels as an array of 32-bit
    // colours. References to network objects and behaviours are the objects layer's
    // (ObjectCodecs), where their types live.
    static void WriteTexture2D(NetworkWriter& writer, const std::shared_ptr<Engine::Texture2D>& value);
    static std::shared_ptr<Engine::Texture2D> ReadTexture2D(NetworkReader& reader);
    static void WriteSprite(NetworkWriter& writer, const std::shared_ptr<Engine::Sprite>& value);
    static std::shared_ptr<Engine::Sprite> ReadSprite(NetworkReader& reader);

    [[noreturn]] static void ArrayTooLarge(std::int64_t count);
    /// How many elements of T to reserve for an array whose prefix claims `count` with `residue`
    /// bytes left: never more memory than the bytes present, however the count lies (a count
    /// of 64-byte matrices equal to the bytes left would otherwise reserve 64 times the message).
    /// A truthful array grows past the reserve as its elements are read.
    template <class T>
    [[nodiscard]] static std::size_t ReserveFor(std::int32_t count, std::int32_t residue) {
        const auto byMemory = static_cast<std::size_t>(residue > 0 ? residue : 0) / sizeof(T);
        return std::min(static_cast<std::size_t>(count > 0 ? count : 0), std::max<std::size_t>(byMemory, 1));
    }

private:
    struct QuaternionImage {
        float x, y, z, w;
    };
    struct RectImage {
        float x, y, width, height;
    };
    struct RayImage {
        Engine::Vector3 origin, direction;
    };

    static void WriteUtf8(NetworkWriter& writer, const char* data, std::size_t count);
    static ArraySegment ReadArraySegmentChecked(NetworkReader& reader);
};

static_assert(sizeof(Engine::Vector3) == 12 && sizeof(Engine::Vector4) == 16 && sizeof(Engine::Vector2Int) == 8 &&
              sizeof(Engine::Vector3Int) == 12 && sizeof(Engine::Color) == 16 && sizeof(Engine::Color32) == 4 &&
              sizeof(Engine::Matrix4x4) == 64);

}  // namespace Corvane::Net
