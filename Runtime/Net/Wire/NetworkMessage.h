#pragma once
// NetworkMessage: message ids, the id header and the typed handler registration.
//
// A message's id is the low 16 bits of GetHashByName of its full .NET-style type name
// ("Corvane.Net.PingMessage"; nested types joined with '+'), so that peers agree on ids
// without a registry file. On the wire a message is its uint16 id, then its payload.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <corvane/net/session/NetworkPeer.h>
#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/Utf8.h>
#include <corvane/net/wire/Message.h>
#include <corvane/net/wire/MessageDelegate.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>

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

    /// The id, then the payload through Writer<T>.
    template <MessageType T>
    static void WriteMessage(NetworkWriter& writer, const T& message) {
        writer.WriteUShort(Id<T>);
        writer.Write<T>(message);
    }

    /// Reads the id; false with id 0 when the data ends first. Other errors propagate.
    static bool ReadMessage(NetworkReader& reader, std::uint16_t& messageId) {
        if (reader.Residue() < 2) {
            messageId = 0;
            return false;
        }
        messageId = reader.ReadUShort();
        return true;
    }

    /// Handler of (connection of type T1, message T2, channel). The delegate reads the payload,
    /// then calls `handle`; any error on the way is logged and costs the sender its connection.
    template <class T1, MessageType T2>
    static MessageDelegate Register(std::function<void(T1& connection, const T2& message, Channel channel)> handle) {
        static_assert(std::is_base_of_v<NetworkPeer, T1>, "handlers take a connection type");
        return [handle = std::move(handle)](NetworkPeer* connection, NetworkReader& reader, Channel channel) {
            try {
                const T2 message = reader.Read<T2>();
                if (!handle) return;
                T1* peer = dynamic_cast<T1*>(connection);
                if (!peer) throw InvalidCastException(CastError(connection, FullNameOf<T1>()));
                handle(*peer, message, channel);
            } catch (const std::exception& e) {
                Drop(connection, e.what());
            } catch (...) {
                Drop(connection, "unknown error");
            }
        };
    }

    /// Handler of (connection, message); the channel is dropped.
    template <class T1, MessageType T2>
    static MessageDelegate Register(std::function<void(T1& connection, const T2& message)> handle) {
        std::function<void(T1&, const T2&, Channel)> wrapped;
        if (handle)
            wrapped = [handle = std::move(handle)](T1& connection, const T2& message, Channel) {
                handle(connection, message);
            };
        return Register<T1, T2>(std::move(wrapped));
    }

    /// Handler of the message alone; any connection (or none) is accepted.
    template <MessageType T1>
    static MessageDelegate Register(std::function<void(const T1& message)> handle) {
        return [handle = std::move(handle)](NetworkPeer* connection, NetworkReader& reader, Channel) {
            try {
                const T1 message = reader.Read<T1>();
                if (handle) handle(message);
            } catch (const std::exception& e) {
                Drop(connection, e.what());
            } catch (...) {
                Drop(connection, "unknown error");
            }
        };
    }

private:
    // Logs the failure ("断开连接。客户端：{id}\n{text}" for a server-side client connection) and
    // disconnects the connection, if there is one.
    static void Drop(NetworkPeer* connection, const std::string& error);
    static std::string CastError(NetworkPeer* connection, const std::string& target);
};

template <class T>
void NetworkPeer::Send(const T& message, Channel channel) {
    auto writer = NetworkWriter::Pop();
    NetworkMessage::WriteMessage(*writer, message);
    Send(writer->ToArraySegment(), channel);
}

}  // namespace Corvane::Net
