#pragma once
// MessageDispatch: builds the type-erased handler (MessageDelegate) a manager keeps per message
// id. The delegate decodes the payload at the wire boundary (NetworkMessage::ReadPayload), checks
// the connection's type and runs the typed handler; a payload that does not decode, a
// connection of another type or anything the handler throws costs the sender its connection and
// one rate-limited log line, and never reaches the frame loop as an error.
#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include <corvane/net/session/NetworkPeer.h>
#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/Errors.h>
#include <corvane/net/wire/MessageDelegate.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/TypeName.h>

namespace Corvane::Net {

class MessageDispatch {
public:
    /// Handler of (connection of type T1, message T2, channel).
    template <class T1, MessageType T2>
    static MessageDelegate Register(std::function<void(T1& connection, const T2& message, Channel channel)> handle) {
        static_assert(std::is_base_of_v<NetworkPeer, T1>, "handlers take a connection type");
        return [handle = std::move(handle)](NetworkPeer* connection, NetworkReader& reader, Channel channel) {
            T2 message{};
            std::string error;
            if (!NetworkMessage::ReadPayload(reader, message, error)) return Drop(connection, error);
            if (!handle) return;
            T1* peer = dynamic_cast<T1*>(connection);
            if (!peer) return Drop(connection, CastError(connection, FullNameOf<T1>()));
            Run(connection, [&] { handle(*peer, message, channel); });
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
            T1 message{};
            std::string error;
            if (!NetworkMessage::ReadPayload(reader, message, error)) return Drop(connection, error);
            if (handle) Run(connection, [&] { handle(message); });
        };
    }

    /// Stores `delegate` as the handler of T in a manager's id → handler table, replacing T's
    /// earlier one. Refused (false, one error line naming both, the table unchanged) when T's id
    /// belongs to another message name: a colliding type must not take the other's messages.
    template <MessageType T, class Table>
    static bool Store(Table& table, MessageDelegate delegate) {
        if (!NetworkGenerator::ClaimId(NetworkMessage::Id<T>, T::FullName)) return false;
        table[NetworkMessage::Id<T>] = std::move(delegate);
        return true;
    }

private:
    // Runs a handler; whatever it throws drops the connection.
    template <class Call>
    static void Run(NetworkPeer* connection, Call&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            Drop(connection, e.what());
        } catch (...) {
            Drop(connection, "unknown error");
        }
    }
    // Logs the failure ("断开连接。客户端：{id}\n{text}" for a server-side client connection) and
    // disconnects the connection, if there is one.
    static void Drop(NetworkPeer* connection, const std::string& error);
    static std::string CastError(NetworkPeer* connection, const std::string& target);
};

}  // namespace Corvane::Net
