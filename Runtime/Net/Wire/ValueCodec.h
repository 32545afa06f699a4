#pragma once
// ValueCodec<T>: the codec of a value type chosen at compile time, so that message codecs call
// the field's codec directly instead of going through the Writer<T>/Reader<T> slots. Types
// without a built-in codec fall back to their slots (which game code fills for its own types).
// The codecs of network objects and behaviours are the objects layer's (ObjectCodecs.h).
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <corvane/net/wire/StreamExtensions.h>

#define CORVANE_NET_COMMA ,

namespace Corvane::Net {

template <class T>
struct ValueCodec {
    // Marks the slot fallback, so registration can check that the slot is filled (and a sync var
    // or RPC parameter, which needs a real codec, can be refused at compile time).
    static constexpr bool ThroughSlot = true;
    static void Write(NetworkWriter& writer, const T& value) { writer.Write<T>(value); }
    static T Read(NetworkReader& reader) { return reader.Read<T>(); }
};

/// T has a codec of its own (built in, or a game's ValueCodec specialization) that writes and
/// reads it, rather than only the fallback to its slots.
template <class T>
concept HasValueCodec = !requires { ValueCodec<T>::ThroughSlot; } &&
                        requires(NetworkWriter& writer, NetworkReader& reader, const T& value) {
    ValueCodec<T>::Write(writer, value);
    { ValueCodec<T>::Read(reader) } -> std::convertible_to<T>;
};

// Fixed-size kinds: Put/Get work on raw bytes already bounds-checked by the caller, so that a
// message codec can check a run of such fields once and copy them without further checks.
#define CORVANE_NET_FIXED_CODEC(type, size, errorType, put, get)                      \
    template <>                                                                       \
    struct ValueCodec<type> {                                                         \
        using Type = type;                                                            \
        static constexpr std::size_t FixedSize = size;                                \
        static void Put(std::uint8_t* at, const Type& value) { put; }                 \
        static Type Get(const std::uint8_t* at) { get; }                              \
        static void Write(NetworkWriter& writer, const Type& value) {                 \
            Put(writer.Reserve(FixedSize), value);                                    \
            writer.position += static_cast<std::int32_t>(FixedSize);                  \
        }                                                                             \
        static Type Read(NetworkReader& reader) {                                     \
            if (reader.Residue() < static_cast<std::int32_t>(FixedSize)) [[unlikely]] \
                reader.NotEnoughData(&TypeName<errorType>::Get, sizeof(errorType));   \
            Type value = Get(reader.Current());                                       \
            reader.position += static_cast<std::int32_t>(FixedSize);                  \
            return value;                                                             \
        }                                                                             \
    }

// The memory image of a trivially copyable value.
#define CORVANE_NET_IMAGE_CODEC(type)                                                                \
    CORVANE_NET_FIXED_CODEC(type, sizeof(type), type, std::memcpy(at, &value, sizeof(Type)), Type v; \
                            std::memcpy(&v, at, sizeof(Type)); return v)

namespace Detail {
template <class T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
}  // namespace Detail

CORVANE_NET_IMAGE_CODEC(std::uint8_t);
CORVANE_NET_IMAGE_CODEC(std::int8_t);
CORVANE_NET_FIXED_CODEC(char16_t, 2, std::uint16_t, std::memcpy(at, &value, 2), return Detail::Load<char16_t>(at));
CORVANE_NET_FIXED_CODEC(bool, 1, std::uint8_t, *at = value ? 1 : 0, return *at != 0);
CORVANE_NET_IMAGE_CODEC(std::int16_t);
CORVANE_NET_IMAGE_CODEC(std::uint16_t);
CORVANE_NET_IMAGE_CODEC(std::int32_t);
CORVANE_NET_IMAGE_CODEC(std::uint32_t);
CORVANE_NET_IMAGE_CODEC(std::int64_t);
CORVANE_NET_IMAGE_CODEC(std::uint64_t);
CORVANE_NET_IMAGE_CODEC(float);
CORVANE_NET_IMAGE_CODEC(double);
CORVANE_NET_IMAGE_CODEC(Decimal);
CORVANE_NET_IMAGE_CODEC(Engine::Vector2);
CORVANE_NET_IMAGE_CODEC(Engine::Vector3);
CORVANE_NET_IMAGE_CODEC(Engine::Vector4);
CORVANE_NET_IMAGE_CODEC(Engine::Vector2Int);
CORVANE_NET_IMAGE_CODEC(Engine::Vector3Int);
CORVANE_NET_IMAGE_CODEC(Engine::Color);
CORVANE_NET_IMAGE_CODEC(Engine::Color32);
CORVANE_NET_IMAGE_CODEC(Engine::Matrix4x4);
// x, y, z, w whatever the math library's member order.
CORVANE_NET_FIXED_CODEC(
    Engine::Quaternion, 16, Engine::Quaternion,
    const float xyzw[4] = {value.x CORVANE_NET_COMMA value.y CORVANE_NET_COMMA value.z CORVANE_NET_COMMA value.w};
    std::memcpy(at, xyzw, 16), float xyzw[4]; std::memcpy(xyzw, at, 16);
    return Engine::Quaternion(xyzw[3] CORVANE_NET_COMMA xyzw[0] CORVANE_NET_COMMA xyzw[1] CORVANE_NET_COMMA xyzw[2]));
CORVANE_NET_FIXED_CODEC(Engine::Rect, 16, Engine::Vector2,
                        const float image[4] = {value.x CORVANE_NET_COMMA value.y CORVANE_NET_COMMA
                                                    value.width CORVANE_NET_COMMA value.height};
                        std::memcpy(at, image, 16), float image[4]; std::memcpy(image, at, 16); return Engine::Rect(
                            image[0] CORVANE_NET_COMMA image[1] CORVANE_NET_COMMA image[2] CORVANE_NET_COMMA image[3]));
// Reading rebuilds through the constructors, which normalise the normal and the direction.
CORVANE_NET_FIXED_CODEC(Engine::Plane, 16, Engine::Vector3, std::memcpy(at, &value.normal, 12);
                        std::memcpy(at + 12, &value.distance, 4),
                        return Engine::Plane(Detail::Load<Engine::Vector3>(at)
                                                 CORVANE_NET_COMMA Detail::Load<float>(at + 12)));
CORVANE_NET_FIXED_CODEC(Engine::Ray, 24, Engine::Vector3, std::memcpy(at, &value.origin, 12);
                        std::memcpy(at + 12, &value.direction, 12),
                        return Engine::Ray(Detail::Load<Engine::Vector3>(at)
                                               CORVANE_NET_COMMA Detail::Load<Engine::Vector3>(at + 12)));
CORVANE_NET_FIXED_CODEC(Guid, 16, Guid, const auto bytes = value.ToByteArray();
                        std::memcpy(at, bytes.data(), 16), return Guid::FromByteArray(at));
CORVANE_NET_FIXED_CODEC(DateTime, 8, double, const double oa = value.ToOADate();
                        std::memcpy(at, &oa, 8), return DateTime::FromOADate(Detail::Load<double>(at)));

#undef CORVANE_NET_IMAGE_CODEC
#undef CORVANE_NET_FIXED_CODEC

#define CORVANE_NET_VALUE_CODEC(type, write, read)                             \
    template <>                                                                \
    struct ValueCodec<type> {                                                  \
        using Type = type;                                                     \
        static void Write(NetworkWriter& writer, const Type& value) { write; } \
        static Type Read(NetworkReader& reader) { return read; }               \
    }

CORVANE_NET_VALUE_CODEC(std::optional<std::string>, StreamExtensions::WriteString(writer, value),
                        StreamExtensions::ReadString(reader));
// A plain string is always present; the absent text reads as empty.
CORVANE_NET_VALUE_CODEC(std::string, StreamExtensions::WriteString(writer, value),
                        StreamExtensions::ReadString(reader).value_or(std::string()));
CORVANE_NET_VALUE_CODEC(ArraySegment, StreamExtensions::WriteArraySegment(writer, value),
                        StreamExtensions::ReadArraySegment(reader));
CORVANE_NET_VALUE_CODEC(std::optional<std::vector<std::uint8_t>>, StreamExtensions::WriteBytes(writer, value),
                        StreamExtensions::ReadBytes(reader));
CORVANE_NET_VALUE_CODEC(std::vector<std::uint8_t>, StreamExtensions::WriteBytes(writer, value),
                        StreamExtensions::ReadBytes(reader).value_or(std::vector<std::uint8_t>()));
CORVANE_NET_VALUE_CODEC(std::optional<Engine::Vector3>, StreamExtensions::WriteVector3Nullable(writer, value),
                        StreamExtensions::ReadVector3Nullable(reader));
CORVANE_NET_VALUE_CODEC(std::optional<Engine::Quaternion>, StreamExtensions::WriteQuaternionNullable(writer, value),
                        StreamExtensions::ReadQuaternionNullable(reader));
CORVANE_NET_VALUE_CODEC(std::optional<Uri>, StreamExtensions::WriteUri(writer, value),
                        StreamExtensions::ReadUri(reader));
CORVANE_NET_VALUE_CODEC(std::shared_ptr<Engine::Texture2D>, StreamExtensions::WriteTexture2D(writer, value),
                        StreamExtensions::ReadTexture2D(reader));
CORVANE_NET_VALUE_CODEC(std::shared_ptr<Engine::Sprite>, StreamExtensions::WriteSprite(writer, value),
                        StreamExtensions::ReadSprite(reader));

#undef CORVANE_NET_VALUE_CODEC
#undef CORVANE_NET_COMMA

/// Arrays and lists of any codec-backed type: int32 count, -1 when absent.
template <class T>
struct ValueCodec<std::optional<std::vector<T>>> {
    using Element = T;
    static void Write(NetworkWriter& writer, const std::optional<std::vector<T>>& value) {
        if (!value) {
            writer.WriteInt(-1);
            return;
        }
        writer.WriteInt(static_cast<std::int32_t>(value->size()));
        for (const T& item : *value) ValueCodec<T>::Write(writer, item);
    }
    static std::optional<std::vector<T>> Read(NetworkReader& reader) {
        Rewind rewind(reader);
        const std::int32_t count = reader.ReadInt();
        std::optional<std::vector<T>> items;
        if (count >= 0) {
            if (count > reader.Residue()) StreamExtensions::ArrayTooLarge(count);
            items.emplace();
            items->reserve(StreamExtensions::ReserveFor<T>(count, reader.Residue()));
            for (std::int32_t i = 0; i < count; ++i) items->push_back(ValueCodec<T>::Read(reader));
        }
        rewind.Commit();
        return items;
    }
};

/// A plain vector is always present; the absent array reads as empty.
template <class T>
struct ValueCodec<std::vector<T>> {
    using Element = T;
    static void Write(NetworkWriter& writer, const std::vector<T>& value) {
        writer.WriteInt(static_cast<std::int32_t>(value.size()));
        for (const T& item : value) ValueCodec<T>::Write(writer, item);
    }
    static std::vector<T> Read(NetworkReader& reader) {
        auto items = ValueCodec<std::optional<std::vector<T>>>::Read(reader);
        return items ? std::move(*items) : std::vector<T>();
    }
};

}  // namespace Corvane::Net
