#pragma once
// NetworkReader: a little-endian read cursor over a byte segment it does not own. Every read is
// bounded by the bytes present: a read past the end raises EndOfStreamException and leaves
// `position` where it was. Readers are pooled like writers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include <corvane/net/wire/ArraySegment.h>
#include <corvane/net/wire/Decimal.h>
#include <corvane/net/wire/HotPath.h>
#include <corvane/net/wire/Pooled.h>
#include <corvane/net/wire/Reader.h>
#include <corvane/net/wire/TypeName.h>

namespace Corvane::Net {

class NetworkReader {
public:
    NetworkReader() = default;
    explicit NetworkReader(ArraySegment segment) { SetBuffer(segment); }

    /// The segment being read (not owned).
    ArraySegment buffer;
    /// Bytes consumed, relative to the segment's offset.
    std::int32_t position = 0;

    [[nodiscard]] std::int32_t Residue() const { return buffer.count - position; }
    [[nodiscard]] std::int32_t Capacity() const { return buffer.count; }
    /// The next unread byte.
    [[nodiscard]] const std::uint8_t* Current() const { return buffer.array + buffer.offset + position; }

    void SetBuffer(ArraySegment segment) {
        buffer = segment;
        position = 0;
    }

    /// One bounds check, one copy, one advance; past the end nothing is consumed.
    template <class T>
    T ReadBlittable() CORVANE_NET_HOT {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::int32_t at = position;
        if (buffer.count - at < static_cast<std::int32_t>(sizeof(T))) [[unlikely]]
            NotEnoughData(&TypeName<T>::Get, sizeof(T));
        T value;
        std::memcpy(&value, buffer.array + buffer.offset + at, sizeof(T));
        position = at + static_cast<std::int32_t>(sizeof(T));
        return value;
    }

    /// Several values back to back with one bounds check; nothing is consumed when they do not
    /// all fit (the error names the first type).
    template <class T, class... Ts>
    void ReadBlittables(T& first, Ts&... rest) CORVANE_NET_HOT {
        constexpr std::size_t total = sizeof(T) + (sizeof(Ts) + ... + 0);
        if (Residue() < static_cast<std::int32_t>(total)) [[unlikely]]
            NotEnoughData(&TypeName<T>::Get, total);
        const std::uint8_t* at = Current();
        std::memcpy(&first, at, sizeof(T));
        at += sizeof(T);
        ((std::memcpy(&rest, at, sizeof(Ts)), at += sizeof(Ts)), ...);
        position += static_cast<std::int32_t>(total);
    }

    /// One presence byte (any non-zero byte is present), then the value.
    template <class T>
    std::optional<T> ReadBlittableNullable() {
        const std::int32_t start = position;
        if (ReadByte() == 0) return std::nullopt;
        if (Residue() < static_cast<std::int32_t>(sizeof(T))) [[unlikely]] {
            position = start;
            NotEnoughData(&TypeName<T>::Get, sizeof(T));
        }
        return ReadBlittable<T>();
    }

    /// Copies `count` bytes into `bytes` and returns it.
    std::span<std::uint8_t> ReadBytesInternal(std::span<std::uint8_t> bytes, std::int32_t count);
    /// A view of the next `count` bytes inside this reader's own segment (no copy).
    ArraySegment ReadArraySegmentInternal(std::int32_t count);

    /// Through the Reader<T> slot; without one, logs an error, consumes nothing and returns T{}.
    template <class T>
    T Read() {
        if (auto read = Reader<T>::read) [[likely]]
            return read(*this);
        MissingReader(FullNameOf<T>());
        return T{};
    }

    std::uint8_t ReadByte() CORVANE_NET_HOT { return ReadBlittable<std::uint8_t>(); }
    std::int8_t ReadSByte() CORVANE_NET_HOT { return ReadBlittable<std::int8_t>(); }
    char16_t ReadChar() CORVANE_NET_HOT { return static_cast<char16_t>(ReadBlittable<std::uint16_t>()); }
    bool ReadBool() CORVANE_NET_HOT { return ReadBlittable<std::uint8_t>() != 0; }
    std::int16_t ReadShort() CORVANE_NET_HOT { return ReadBlittable<std::int16_t>(); }
    std::uint16_t ReadUShort() CORVANE_NET_HOT { return ReadBlittable<std::uint16_t>(); }
    std::int32_t ReadInt() CORVANE_NET_HOT { return ReadBlittable<std::int32_t>(); }
    std::uint32_t ReadUInt() CORVANE_NET_HOT { return ReadBlittable<std::uint32_t>(); }
    std::int64_t ReadLong() CORVANE_NET_HOT { return ReadBlittable<std::int64_t>(); }
    std::uint64_t ReadULong() CORVANE_NET_HOT { return ReadBlittable<std::uint64_t>(); }
    float ReadFloat() CORVANE_NET_HOT { return ReadBlittable<float>(); }
    double ReadDouble() CORVANE_NET_HOT { return ReadBlittable<double>(); }
    Decimal ReadDecimal() CORVANE_NET_HOT { return ReadBlittable<Decimal>(); }

    static Pooled<NetworkReader> Pop(ArraySegment segment);
    static void Push(std::unique_ptr<NetworkReader> reader);

    /// The whole segment (not only the unread part) as hex pairs joined by hyphens; empty
    /// without a segment.
    [[nodiscard]] std::string ToString() const;
    /// ToString() cut to a readable length, for error texts.
    [[nodiscard]] std::string Dump() const;

    /// Raises the end-of-stream error of a blittable read of `size` bytes.
    [[noreturn]] void NotEnoughData(std::string (*typeName)(), std::size_t size) const;
    /// Raises "Can't read {count} bytes because it's the end. {dump}".
    [[noreturn]] void EndReached(std::int64_t count) const;

private:
    static void MissingReader(const std::string& typeName);
};

}  // namespace Corvane::Net
