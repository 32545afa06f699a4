/*
 * Ends the handling of a failed message: the error is logged, through the rate-limited ClientLog
 * for a NetworkClient and directly otherwise, and then the connection is closed.
 */
#include <corvane/net/session/MessageDispatch.h>

#include <typeinfo>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

void MessageDispatch::Drop(NetworkPeer* connection, const std::string& error) {
    // A null connection fails this cast too and takes the plain log.
    if (auto* client = dynamic_cast<NetworkClient*>(connection)) {
        ClientLog::Error(ClientLogKind::HandlerFailed,
                         [&] { return "断开连接。客户端：" + std::to_string(client->clientId) + "\n" + error; });
    } else {
        Engine::Log::Error(error);
    }
    if (connection) connection->Disconnect();
}

std::string MessageDispatch::CastError(NetworkPeer* connection, const std::string& target) {
    // typeid on a dereferenced null pointer throws, so null gets its own name.
    const std::string source = connection ? DemangledName(typeid(*connection)) : std::string("null");
    return "Unable to cast object of type '" + source + "' to type '" + target + "'.";
}

}  // namespace Corvane::Net
