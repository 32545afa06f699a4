/*
 * Keeps one table from 16-bit id to RPC entry for the whole process. Both public registration
 * calls end in RegisterRpc, which hashes the key and lets IsValidRpc decide whether the entry must
 * be written. Invoke later looks up the id from a message and runs the stored function only if
 * kind and class fit.
 */
#include <corvane/net/objects/NetworkRpc.h>

#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

const char* RpcTypeName(RpcType type) { return type == RpcType::ServerRpc ? "ServerRpc" : "ClientRpc"; }

std::unordered_map<std::uint16_t, NetworkRpc::RpcMessage>& NetworkRpc::messages() {
    // Built on first use: registrations run from static initialisers of other translation units.
    static std::unordered_map<std::uint16_t, RpcMessage> table;
    return table;
}

std::uint16_t NetworkRpc::IdOf(const std::string& key) {
    // The cast keeps the low 16 bits: a hash of 0x12345678 gives 0x5678, so different keys can
    // share an id.
    return static_cast<std::uint16_t>(NetworkMessage::GetHashByName(key));
}

void NetworkRpc::RegisterServerRpc(const RpcClass& component, const std::string& key, RpcDelegate function,
                                   const std::string& functionName) {
    RegisterRpc(component, key, RpcType::ServerRpc, function, functionName);
}

void NetworkRpc::RegisterClientRpc(const RpcClass& component, const std::string& key, RpcDelegate function,
                                   const std::string& functionName) {
    RegisterRpc(component, key, RpcType::ClientRpc, function, functionName);
}

void NetworkRpc::RegisterRpc(const RpcClass& component, const std::string& key, RpcType rpcType, RpcDelegate function,
                             const std::string& functionName) {
    const std::uint16_t id = IdOf(key);
    // True means the identical entry is present and nothing is written; false covers both a free
    // id and a collision.
    if (IsValidRpc(component, id, rpcType, function, functionName)) return;
    messages().insert_or_assign(id, RpcMessage{component, rpcType, function, functionName});
}

bool NetworkRpc::IsValidRpc(const RpcClass& component, std::uint16_t id, RpcType rpcType, RpcDelegate function,
                            const std::string& functionName) {
    const auto found = messages().find(id);
    if (found == messages().end()) return false;
    if (found->second.Compare(component, rpcType, function)) return true;
    Engine::Log::Error(found->second.component.fullName + " " + found->second.functionName + " 与 " +
                       component.fullName + " " + functionName + " 具有相同的哈希值。请重新命名方法。");
    return false;
}

// An unknown id gives false just as a client RPC does, so false does not prove the id is
// registered.
bool NetworkRpc::HasAuthority(std::uint16_t id) {
    const auto found = messages().find(id);
    return found != messages().end() && found->second.rpcType == RpcType::ServerRpc;
}

bool NetworkRpc::Invoke(std::uint16_t id, RpcType rpcType, NetworkReader& reader, NetworkBehaviour& behaviour,
                        NetworkClient* sender) {
    const auto found = messages().find(id);
    if (found == messages().end() || found->second.rpcType != rpcType) return false;
    // Kind and class are checked before the function runs, so a false result means nothing was
    // read from the reader.
    if (!found->second.component.isInstance(behaviour)) return false;
    found->second.function(behaviour, reader, sender);
    return true;
}

}  // namespace Corvane::Net
