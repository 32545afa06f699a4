/*
 * Builds the short type names hashed into invoker names, and gates each incoming call on its
 * receiving half.
 */
#include <corvane/net/objects/RpcMethod.h>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net::RpcDetail {

std::string ShortName(const std::string& fullName) {
    // Cutting at '<' first matters: the last dot of "System.Nullable`1<Engine.Vector3>" lies
    // inside the argument.
    const std::string plain = fullName.substr(0, fullName.find('<'));
    const auto dot = plain.rfind('.');
    return dot == std::string::npos ? plain : plain.substr(dot + 1);
}

bool ReceiverActive(RpcKind kind, const NetworkBehaviour& behaviour, const char* method) {
    const ObjectContext* session = behaviour.network();
    if (kind == RpcKind::Server) {
        if (session && session->serverActive()) return true;
        Engine::Log::Error(std::string("ServerRpc 远程调用 ") + method + " 方法，但是服务器不是活跃的。");
        return false;
    }
    // Target calls land here too; without a session the call is refused before its arguments are
    // read.
    if (session && session->clientActive()) return true;
    Engine::Log::Error(std::string("ClientRpc 远程调用 ") + method + " 方法，但是客户端不是活跃的。");
    return false;
}

}  // namespace Corvane::Net::RpcDetail
