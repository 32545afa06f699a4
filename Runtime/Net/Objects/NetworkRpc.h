#pragma once
// NetworkRpc: the process-wide registry of remote procedure calls. Each RPC method of a network
// behaviour class is named by its method key ("System.Void Game.Player::Shout(System.String)");
// the low 16 bits of the key's name hash are its id on the wire. The registry maps the id to the
// declaring class, the kind and the invoker, and runs the invoker when a call arrives. It is
// filled by the static registrations the declaration macros emit (RpcMethod.h), before any call
// can be sent or received, and is shared by the server and client halves of a process. Entries
// are never removed. Main thread only (registration also runs during static initialisation).
#include <cstdint>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace Corvane::Net {

class NetworkBehaviour;
class NetworkReader;
class NetworkClient;

enum class RpcType : std::uint8_t {
    ServerRpc = 0,  // runs on the server, sent by the owning client
    ClientRpc = 1,  // runs on clients, sent by the server (target RPCs too)
};

/// "ServerRpc" or "ClientRpc".
const char* RpcTypeName(RpcType type);

/// An invoker: reads the arguments and runs the method body on the behaviour. `sender` is the
/// server-side connection that sent a server RPC; none for client RPCs.
using RpcDelegate = void (*)(NetworkBehaviour& behaviour, NetworkReader& reader, NetworkClient* sender);

/// The declaring class of an RPC: its name for reports and an instance test (the class or a
/// class derived from it).
struct RpcClass {
    std::type_index type;
    std::string fullName;
    bool (*isInstance)(const NetworkBehaviour&);

    template <class C>
    static RpcClass Of(std::string fullName) {
        return {std::type_index(typeid(C)), std::move(fullName),
                [](const NetworkBehaviour& b) { return dynamic_cast<const C*>(&b) != nullptr; }};
    }
};

class NetworkRpc {
public:
    struct RpcMessage {
        RpcClass component;
        RpcType rpcType;
        RpcDelegate function;
        /// Name of the invoker method ("InvokeRpcMethod" + method + parameter hashes), for the
        /// collision report.
        std::string functionName;

        [[nodiscard]] bool Compare(const RpcClass& c, RpcType type, RpcDelegate f) const {
            return component.type == c.type && rpcType == type && function == f;
        }
    };

    /// id → entry.
    static std::unordered_map<std::uint16_t, RpcMessage>& messages();

    static void RegisterServerRpc(const RpcClass& component, const std::string& key, RpcDelegate function,
                                  const std::string& functionName);
    static void RegisterClientRpc(const RpcClass& component, const std::string& key, RpcDelegate function,
                                  const std::string& functionName);
    static void RegisterRpc(const RpcClass& component, const std::string& key, RpcType rpcType, RpcDelegate function,
                            const std::string& functionName);
    /// This very registration exists already. A different entry under the id is a collision:
    /// logged, and false, so the new registration replaces it.
    static bool IsValidRpc(const RpcClass& component, std::uint16_t id, RpcType rpcType, RpcDelegate function,
                           const std::string& functionName);
    /// The id is registered as a server RPC (the server then demands ownership of the object).
    static bool HasAuthority(std::uint16_t id);
    /// Runs the invoker registered under id when its kind matches and the behaviour is an
    /// instance of its class; whether it ran.
    static bool Invoke(std::uint16_t id, RpcType rpcType, NetworkReader& reader, NetworkBehaviour& behaviour,
                       NetworkClient* sender);

    /// The wire id of a method key: the low 16 bits of its name hash.
    static std::uint16_t IdOf(const std::string& key);
};

}  // namespace Corvane::Net
