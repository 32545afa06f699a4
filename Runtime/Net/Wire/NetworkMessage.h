#pragma once
// NetworkMessage: message ids, the id header, and the payload decode at the wire boundary. The
// typed handlers that take peers are the session layer's (MessageDispatch.h).
//
// A message's id is the low 16 bits of GetHashByName of its full .NET-style type name
// ("Corvane.Net.PingMessage"; nested types joined with '+'), so that peers agree on ids
// without a registry file. On the wire a message is its uint16 id, then its payload.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <corvane/net/wire/Message.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/Utf8.h>

namespace Corvane::Net {

namespace Detail {

// Hash over UTF-16 code units: start at 23, then hash * 31 + unit, wrapping on 32 bits.
constexpr std::uint32_t HashUtf16(std::u16string_view name) {
    std::uint32_t hash = 23;
    for (char16_t unit : name) hash = hash * 31u + unit;
    return hash;
}

// The same over UTF-8 text, decoded to UTF-16 code units on the fly (invalid bytes count as U+FFFD).
constexpr std::uint32_t HashUtf8(std::string_view name) {
    std::uint32_t hash = 23;
    Utf8::ForEachUtf16Unit(name, [&hash](char16_t unit) { hash = hash * 31u + unit; });
    return hash;
}

}  // namespace Detail

class NetworkMessage {
public:
    /// 23, then hash * 31 + each UTF-16 code unit of `name` (UTF-8 text), on 32 unsigned bits.
    static constexpr std::uint32_t GetHashByName(std::string_view name) { return Detail::HashUtf8(name); }
    static constexpr std::uint32_t GetHashByName(std::u16string_view name) { return Detail::HashUtf16(name); }

    /// The wire id of message type T (fixed at compile time).
    template <MessageType T>
    static constexpr std::uint16_t Id = static_cast<std::uint16_t>(Detail::HashUtf8(T::FullName));

    /// The id, then the payload through Writer<T>. A type without a writer writes nothing at all
    /// (not even its id: a bare id would go out as a malformed message) and logs the missing
    /// writer; false then.
    template <MessageType T>
    static bool WriteMessage(NetworkWriter& writer, const T& message) {
        if (!Writer<T>::write) [[unlikely]] {
            writer.Write<T>(message);  // logs the missing writer, writes nothing
            return false;
        }
        writer.WriteUShort(Id<T>);
        writer.Write<T>(message);
        return true;
    }

    /// Reads the id; false with id 0 when the data ends first.
    static bool ReadMessage(NetworkReader& reader, std::uint16_t& messageId) {
        if (reader.Residue() < 2) {
            messageId = 0;
            return false;
        }
        messageId = reader.ReadUShort();
        return true;
    }

    /// The payload of a message from a peer, behind its id: true with `message` filled, or false
    /// with the decode error's text in `error` (a read past the end, bad text, a lying count, a
    /// type without a reader). Bytes from a peer end here; what a handler then throws is the
    /// session layer's to catch.
    template <MessageType T>
    static bool ReadPayload(NetworkReader& reader, T& message, std::string& error) {
        // A zero message would reach the handler as if the peer had sent it, and every further
        // one would log again: a type without a reader (refused at registration) fails here.
        if (!Reader<T>::read) [[unlikely]] {
            error = MissingReaderText(FullNameOf<T>());
            return false;
        }
        try {
            message = reader.Read<T>();
            return true;
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown error";
        }
        return false;
    }

private:
    static std::string MissingReaderText(const std::string& typeName) {
        return "无法获取读取器。读取器类型：" + typeName + ".";
    }
};

}  // namespace Corvane::Net
