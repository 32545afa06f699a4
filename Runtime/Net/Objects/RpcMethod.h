#pragma once
// The code a network behaviour class gets for its remote calls, written as templates and
// macros. A class names itself once (CORVANE_NETWORK_BEHAVIOUR, SyncVar.h) and then declares
// each call in one line, in a public section (the macros change no access; one placed in a
// private or protected section fails to compile with a sentence that says so):
//
//     class Player : public Corvane::Net::NetworkBehaviour {
//     public:
//         CORVANE_NETWORK_BEHAVIOUR(Player, "Game.Player")
//         CORVANE_SERVER_RPC(Shout, std::string)                 // Shout("hi") on the owning client
//         CORVANE_CLIENT_RPC_ON(Unreliable, Moved, float, float) // Moved(x, y) on the server
//         CORVANE_TARGET_RPC(Welcome, std::int32_t)              // Welcome(connection, 7) on the server
//     };
//     void Player::RpcMethodShout(std::string text) { ... }      // the body, run on the receiver
//
// For a call M with parameter types P... this produces what the registry expects: the method
// key "System.Void <class full name>::M(<full names of P, comma-separated>)", its 32-bit name
// hash (the low 16 bits are the id on the wire), the sender M(P...) (a target RPC takes the
// target connection first, none meaning the owner) that writes the arguments in order with the
// value codecs into a pooled writer and hands them to the behaviour's sender for its kind, the
// invoker (checks that the receiving half runs, reads the arguments in order, calls the body
// RpcMethodM), and the registration of the invoker when the program starts. The invoker's
// reported name follows the generator's rule: "InvokeRpcMethod" + M + the decimal name hashes
// of the parameter types' short names. A parameter is a value or a const reference of a type
// with a value codec (a ValueCodec specialization); any other fails to compile with a sentence.
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/ObjectCodecs.h>
#include <corvane/net/objects/NetworkRpc.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/TypeName.h>
#include <corvane/net/wire/ValueCodec.h>

namespace Corvane::Net {

enum class RpcKind : std::uint8_t { Server, Client, Target };

namespace RpcDetail {

/// "System.Int32" → "Int32"; "System.Nullable`1<Engine.Vector3>" → "Nullable`1".
std::string ShortName(const std::string& fullName);
/// Whether the server half (server RPCs) or the behaviour's client half (client RPCs) runs;
/// logs the generator's error when it does not.
bool ReceiverActive(RpcKind kind, const NetworkBehaviour& behaviour, const char* method);

template <class... P>
std::string ParameterList() {
    std::string list;
    ((list += (list.empty() ? "" : ","), list += FullNameOf<P>()), ...);
    return list;
}

template <class... P>
std::string ParameterHashes() {
    std::string hashes;
    ((hashes += std::to_string(NetworkMessage::GetHashByName(ShortName(FullNameOf<P>())))), ...);
    return hashes;
}

template <class P>
constexpr bool SupportedParameter = !std::is_rvalue_reference_v<P> && HasValueCodec<std::remove_cvref_t<P>>;

template <auto Body>
struct Parameters;
template <class C, class... P, void (C::*Body)(P...)>
struct Parameters<Body> {
    static constexpr bool supported = (SupportedParameter<P> && ...);
};

/// The call `Call` of C is reachable from outside the class: declared in a public section.
template <class C, class Call>
struct Placed {
    static constexpr bool isPublic = requires { C::CorvaneRpcDeclared(static_cast<Call*>(nullptr)); };
};

}  // namespace RpcDetail

template <auto Body>
struct RpcTraits;

template <class C, class... P, void (C::*Body)(P...)>
struct RpcTraits<Body> {
    using Class = C;
    using Arguments = std::tuple<std::decay_t<P>...>;

    /// Key, hash and invoker name of the call named `method`, built once.
    struct Info {
        std::string key;
        std::int32_t hash;
        std::string invoker;
    };
    static const Info& Get(const char* method) {
        static const Info info = [&] {
            Info made;
            made.key = "System.Void " + FullNameOf<C>() + "::" + method + "(" +
                       RpcDetail::ParameterList<std::decay_t<P>...>() + ")";
            made.hash = static_cast<std::int32_t>(NetworkMessage::GetHashByName(made.key));
            made.invoker = std::string("InvokeRpcMethod") + method + RpcDetail::ParameterHashes<std::decay_t<P>...>();
            return made;
        }();
        return info;
    }

    template <class... A>
    static void Write(NetworkWriter& writer, const A&... arguments) {
        (writer.Write<std::decay_t<P>>(arguments), ...);
    }

    template <RpcKind Kind>
    static void Invoke(NetworkBehaviour& behaviour, NetworkReader& reader, const char* method) {
        // An unsupported parameter has been reported by its declaration; no second error here.
        if constexpr ((RpcDetail::SupportedParameter<P> && ...)) {
            if (!RpcDetail::ReceiverActive(Kind, behaviour, method)) return;
            // Braced initialisation reads the arguments in parameter order.
            Arguments arguments{reader.Read<std::decay_t<P>>()...};
            std::apply([&](auto&... a) { (static_cast<C&>(behaviour).*Body)(a...); }, arguments);
        }
    }
};

/// The sender and the registration of one call.
template <auto Body, RpcKind Kind, Channel ChannelOfCall>
struct RpcCall {
    using Traits = RpcTraits<Body>;
    using C = typename Traits::Class;

    template <class... A>
    static void Send(C* self, const char* method, const A&... arguments) {
        SendOn(self, ChannelOfCall, method, arguments...);
    }
    /// The same call on another channel than its own (one that must not be lost).
    template <class... A>
    static void SendOn(C* self, Channel channel, const char* method, const A&... arguments) {
        const auto& info = Traits::Get(method);
        auto writer = NetworkWriter::Pop();
        Traits::Write(*writer, arguments...);
        if constexpr (Kind == RpcKind::Server) {
            self->SendServerRpcInternal(info.key, info.hash, *writer, channel);
        } else {
            self->SendClientRpcInternal(info.key, info.hash, *writer, channel);
        }
    }
    template <class... A>
    static void SendTarget(C* self, NetworkClient* target, const char* method, const A&... arguments) {
        const auto& info = Traits::Get(method);
        auto writer = NetworkWriter::Pop();
        Traits::Write(*writer, arguments...);
        self->SendTargetRpcInternal(target, info.key, info.hash, *writer, ChannelOfCall);
    }

    static bool Register(const char* method) {
        const auto& info = Traits::Get(method);
        const RpcClass component = RpcClass::Of<C>(FullNameOf<C>());
        if constexpr (Kind == RpcKind::Server) {
            NetworkRpc::RegisterServerRpc(component, info.key, &Invoker, info.invoker);
        } else {
            NetworkRpc::RegisterClientRpc(component, info.key, &Invoker, info.invoker);
        }
        methodName = method;
        return true;
    }

private:
    static void Invoker(NetworkBehaviour& behaviour, NetworkReader& reader, NetworkClient*) {
        Traits::template Invoke<Kind>(behaviour, reader, methodName);
    }
    static inline const char* methodName = "";
};

}  // namespace Corvane::Net

/// What every call declaration checks: its parameter types, and (in a function body, where
/// the class is complete) that it sits in a public section.
#define CORVANE_RPC_CHECKS_(Method, kind, channel)                                                               \
    static_assert(::Corvane::Net::RpcDetail::Parameters<&CorvaneSelf::RpcMethod##Method>::supported,             \
                  "An RPC parameter must be a value or const reference of a type with a value codec (a "         \
                  "ValueCodec specialization).");                                                                \
    static void CorvaneRpcDeclared(::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, kind, channel>*);    \
    static void CorvaneRpcPlaced##Method() {                                                                     \
        static_assert(                                                                                           \
            ::Corvane::Net::RpcDetail::Placed<                                                                   \
                CorvaneSelf, ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, kind, channel>>::isPublic, \
            "An RPC must be declared in a public section of its class.");                                        \
    }

#define CORVANE_RPC_DECLARE(kind, channel, Method, ...)                                                                \
    void RpcMethod##Method(__VA_ARGS__);                                                                               \
    CORVANE_RPC_CHECKS_(Method, kind, channel)                                                                         \
    template <class... CorvaneArgs>                                                                                    \
    void Method(const CorvaneArgs&... arguments) {                                                                     \
        ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, kind, channel>::Send(this, #Method, arguments...);    \
    }                                                                                                                  \
    template <class... CorvaneArgs>                                                                                    \
    void Method##On(::Corvane::Net::Channel corvaneChannel, const CorvaneArgs&... arguments) {                         \
        ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, kind, channel>::SendOn(this, corvaneChannel, #Method, \
                                                                                        arguments...);                 \
    }                                                                                                                  \
    static inline const bool corvaneRpcRegistered##Method =                                                            \
        ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, kind, channel>::Register(#Method);

#define CORVANE_TARGET_RPC_DECLARE(channel, Method, ...)                                                              \
    void RpcMethod##Method(__VA_ARGS__);                                                                              \
    CORVANE_RPC_CHECKS_(Method, ::Corvane::Net::RpcKind::Target, channel)                                             \
    template <class... CorvaneArgs>                                                                                   \
    void Method(::Corvane::Net::NetworkClient* target, const CorvaneArgs&... arguments) {                             \
        ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, ::Corvane::Net::RpcKind::Target,                     \
                                channel>::SendTarget(this, target, #Method, arguments...);                            \
    }                                                                                                                 \
    static inline const bool corvaneRpcRegistered##Method =                                                           \
        ::Corvane::Net::RpcCall<&CorvaneSelf::RpcMethod##Method, ::Corvane::Net::RpcKind::Target, channel>::Register( \
            #Method);

/// A call from the owning client to the server (Reliable; _ON names the channel).
#define CORVANE_SERVER_RPC(Method, ...) \
    CORVANE_RPC_DECLARE(::Corvane::Net::RpcKind::Server, ::Corvane::Net::Channel::Reliable, Method, __VA_ARGS__)
#define CORVANE_SERVER_RPC_ON(channel, Method, ...) \
    CORVANE_RPC_DECLARE(::Corvane::Net::RpcKind::Server, ::Corvane::Net::Channel::channel, Method, __VA_ARGS__)
/// A call from the server to every ready client.
#define CORVANE_CLIENT_RPC(Method, ...) \
    CORVANE_RPC_DECLARE(::Corvane::Net::RpcKind::Client, ::Corvane::Net::Channel::Reliable, Method, __VA_ARGS__)
#define CORVANE_CLIENT_RPC_ON(channel, Method, ...) \
    CORVANE_RPC_DECLARE(::Corvane::Net::RpcKind::Client, ::Corvane::Net::Channel::channel, Method, __VA_ARGS__)
/// A call from the server to one client (the target connection, or the owner when none).
#define CORVANE_TARGET_RPC(Method, ...) \
    CORVANE_TARGET_RPC_DECLARE(::Corvane::Net::Channel::Reliable, Method, __VA_ARGS__)
#define CORVANE_TARGET_RPC_ON(channel, Method, ...) \
    CORVANE_TARGET_RPC_DECLARE(::Corvane::Net::Channel::channel, Method, __VA_ARGS__)
