#pragma once
// NetworkWriter: the growable little-endian buffer every message, batch, state record and
// argument list is built in. Bytes [0, position) are the content. Writers are pooled: take one
// with Pop(), and the returned handle gives it back when it goes out of scope.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <corvane/net/wire/ArraySegment.h>
#include <corvane/net/wire/Decimal.h>
#include <corvane/net/wire/HotPath.h>
#include <corvane/net/wire/Pooled.h>
#include <corvane/net/wire/TypeName.h>
#include <corvane/net/wire/Writer.h>

namespace Corvane::Net {

static_assert(std::endian::native == std::endian::little, "the wire format is the little-endian memory image");

class NetworkWriter {
public:
    /// A new writer's buffer: one Ethernet payload, enough for most messages without growing.
    static constexpr std::int32_t DEFAULT_CAPACITY_BYTES = 1500;

    NetworkWriter();

    /// Number of bytes written so far.
    std::int32_t position = 0;

    [[nodiscard]] std::int32_t Capacity() const { return capacity; }
    /// The whole buffer, content and spare capacity.
    [[nodiscard]] std::uint8_t* data() { return buffer.get(); }
    [[nodiscard]] const std::uint8_t* data() const { return buffer.get(); }

    void Reset() { position = 0; }

    /// Grows to max(value, 2 * capacity) when the buffer is smaller than `value`, keeping the content.
    void EnsureCapacity(std::int64_t value) CORVANE_NET_HOT {
        if (value > capacity) [[unlikely]]
            Grow(value);
    }

    [[nodiscard]] std::vector<std::uint8_t> ToArray() const;
    /// A view of [0, position) over this writer's buffer: valid until the buffer grows or the
    /// writer is reset or pooled.
    [[nodiscard]] ArraySegment ToArraySegment() const { return {buffer.get(), 0, position}; }
    operator ArraySegment() const { return ToArraySegment(); }

    /// The value's memory image at `position`: one capacity check, one copy, one advance.
    /// `value` must not be a field of this writer (copy it first): see CORVANE_NET_HOT.
    template <class T>
    void WriteBlittable(const T& value) CORVANE_NET_HOT {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::int32_t at = position;
        if (static_cast<std::int64_t>(at) + static_cast<std::int64_t>(sizeof(T)) > capacity) [[unlikely]]
            Grow(static_cast<std::int64_t>(at) + static_cast<std::int64_t>(sizeof(T)));
        std::memcpy(buffer.get() + at, &value, sizeof(T));
        position = at + static_cast<std::int32_t>(sizeof(T));
    }

    /// Several values back to back with one capacity check and one position update.
    template <class... Ts>
    void WriteBlittables(const Ts&... values) CORVANE_NET_HOT {
        constexpr std::size_t total = (sizeof(Ts) + ...);
        std::uint8_t* at = Reserve(total);
        ((std::memcpy(at, &values, sizeof(Ts)), at += sizeof(Ts)), ...);
        position += static_cast<std::int32_t>(total);
    }

    /// Makes room for `count` more bytes and returns where they start; the caller fills them
    /// and then advances `position` itself.
    std::uint8_t* Reserve(std::size_t count) CORVANE_NET_HOT {
        EnsureCapacity(static_cast<std::int64_t>(position) + static_cast<std::int64_t>(count));
        return buffer.get() + position;
    }

    /// Presence byte 1/0, then the value when present.
    template <class T>
    void WriteBlittableNullable(const std::optional<T>& value) {
        if (value)
            WriteBlittables(std::uint8_t{1}, *value);
        else
            WriteByte(0);
    }

    /// Copies `count` bytes of `array` from `offset`, with no length prefix.
    void WriteBytesInternal(const std::uint8_t* array, std::int32_t offset, std::int32_t count) CORVANE_NET_HOT {
        if (count < 0 || offset < 0) [[unlikely]]
            NegativeCount();
        if (count == 0) return;
        const std::uint8_t* from = array + offset;
        if (static_cast<std::int64_t>(position) + count > capacity) [[unlikely]] {
            WriteBytesGrowing(from, count);
            return;
        }
        CopyBytes(buffer.get() + position, from, static_cast<std::size_t>(count));
        position += count;
    }

    /// Through the Writer<T> slot; without one, logs an error and writes nothing.
    template <class T>
    void Write(const T& value) {
        if (auto write = Writer<T>::write) [[likely]] {
            write(*this, value);
        } else {
            MissingWriter(FullNameOf<T>());
        }
    }

    void WriteByte(std::uint8_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteSByte(std::int8_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteChar(char16_t value) CORVANE_NET_HOT { WriteBlittable(static_cast<std::uint16_t>(value)); }
    void WriteBool(bool value) CORVANE_NET_HOT { WriteBlittable(static_cast<std::uint8_t>(value ? 1 : 0)); }
    void WriteShort(std::int16_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteUShort(std::uint16_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteInt(std::int32_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteUInt(std::uint32_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteLong(std::int64_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteULong(std::uint64_t value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteFloat(float value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteDouble(double value) CORVANE_NET_HOT { WriteBlittable(value); }
    void WriteDecimal(const Decimal& value) CORVANE_NET_HOT { WriteBlittable(value); }

    /// A writer from the stream pool, at position 0 (capacity kept from its last use).
    static Pooled<NetworkWriter> Pop();
    static void Push(std::unique_ptr<NetworkWriter> writer);

    /// The content as upper-case hex pairs joined by hyphens (0A-FF-01).
    [[nodiscard]] std::string ToString() const;

private:
    // Hands a finished batch over by exchanging buffers instead of copying it.
    friend class NetworkWriterPack;

    void Grow(std::int64_t required);
    // The growing form of WriteBytesInternal; `from` may point into this writer's own content
    // (a view taken with ToArraySegment), which growing moves.
    void WriteBytesGrowing(const std::uint8_t* from, std::int32_t count);
    static void MissingWriter(const std::string& typeName);
    [[noreturn]] static void NegativeCount();

    std::unique_ptr<std::uint8_t[]> buffer;
    std::int32_t capacity = 0;
};

/// Upper-case hex pairs joined by hyphens; at most `limit` bytes, then "-..." (0 = no limit).
std::string HexDump(const std::uint8_t* data, std::size_t count, std::size_t limit = 0);

}  // namespace Corvane::Net
