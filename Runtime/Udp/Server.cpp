#include "Udp/Server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Udp/Extensions.h"
#include "Udp/Helper.h"
#include "Udp/Log.h"

namespace Corvane::Udp {

Server::Server(const Setting& setting, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
               ReceiveCallback onReceive)
    : OnConnected(std::move(onConnected)),
      OnDisconnected(std::move(onDisconnected)),
      OnReceive(std::move(onReceive)),
      buffer(static_cast<std::size_t>(setting.maxTransferUnit > 0 ? setting.maxTransferUnit : 1)),
      setting(setting) {}

Server::~Server() { StopServer(); }

std::int32_t Server::ConnectionId(const EndPoint& endPoint) {
    const std::int32_t id = endPoint.GetHashCode();
    return id != 0 ? id : 1;
}

void Server::Connect(std::uint16_t port) {
    if (socket >= 0) {
        LogLine::Warn("服务器已经连接！");
        return;
    }
    socket = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        LogLine::Error("服务器启动失败！\n" + std::string(std::strerror(errno)));
        return;
    }
    const int off = 0;
    if (setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
        LogLine::Warn("服务器不能设置成双模式！\n" + std::string(std::strerror(errno)));
    }
    const EndPoint any = EndPoint::Any6(port);
    if (::bind(socket, any.Data(), any.Length()) != 0) {
        LogLine::Error("服务器启动失败！\n" + std::string(std::strerror(errno)));
        ::close(socket);
        socket = -1;
        return;
    }
    Extensions::SetBufferSize(socket, setting.sendBufferSize, setting.receiveBufferSize);
}

std::uint16_t Server::GetPort() const {
    if (socket < 0) return 0;
    EndPoint local;
    socklen_t length = EndPoint::Capacity();
    if (getsockname(socket, local.Data(), &length) != 0) return 0;
    local.SetLength(length);
    return local.Port();
}

void Server::Disconnect(std::int32_t id) {
    auto found = clients.find(id);
    if (found != clients.end()) found->second.peer->Disconnect();
}

void Server::Send(std::int32_t id, ByteSegment segment, Channel channel) {
    auto found = clients.find(id);
    if (found != clients.end()) found->second.peer->Send(segment, channel);
}

bool Server::TryReceive(std::int32_t& id, ByteSegment& segment) {
    if (socket < 0) return false;
    std::string error;
    if (Extensions::ReceiveFormClient(socket, buffer, segment, endPoint, error)) {
        id = ConnectionId(endPoint);
        return true;
    }
    if (!error.empty()) LogLine::Error("服务器接收信息失败！\n" + error);
    return false;
}

std::unique_ptr<Peer> Server::CreatePeer(std::int32_t id) {
    return std::make_unique<Peer>(
        setting, Helper::GenerateCookie(), [this, id] { PeerAuthority(id); }, [this, id] { PeerDisconnected(id); },
        [this, id](ByteSegment datagram) { PeerSend(id, datagram); },
        [this, id](ByteSegment message, Channel channel) {
            if (OnReceive) OnReceive(id, message, channel);
        });
}

void Server::Process(std::int32_t id, ByteSegment datagram) {
    auto found = clients.find(id);
    if (found != clients.end()) {
        found->second.peer->Input(datagram);
        return;
    }
    // A fresh pending connection per datagram: it only joins `clients` if this very datagram
    // completes a handshake. Its large message buffers are never allocated for junk.
    pending.emplace(endPoint);
    pending->peer = CreatePeer(id);
    pendingId = id;
    Peer* peer = pending->peer.get();
    peer->Input(datagram);
    peer->EarlyUpdate();
    pending.reset();
}

void Server::Input(const EndPoint& sender, ByteSegment datagram) {
    endPoint = sender;
    Process(ConnectionId(sender), datagram);
}

void Server::EarlyUpdate() {
    std::int32_t id = 0;
    ByteSegment datagram;
    while (TryReceive(id, datagram)) Process(id, datagram);
    for (auto& [clientId, connection] : clients) connection.peer->EarlyUpdate();
    for (const std::int32_t removed : removes) clients.erase(removed);
    removes.clear();
}

void Server::AfterUpdate() {
    for (auto& [clientId, connection] : clients) connection.peer->AfterUpdate();
}

void Server::StopServer() {
    if (socket >= 0) ::close(socket);
    socket = -1;
}

void Server::PeerAuthority(std::int32_t id) {
    if (!pending || pendingId != id || !pending->peer) return;
    Connection connection = std::move(*pending);
    pending.reset();
    connection.peer->Handshake();
    LogLine::Info("客户端 " + std::to_string(id) + " 连接到服务器。");
    clients.insert_or_assign(id, std::move(connection));
    if (OnConnected) OnConnected(id);
}

void Server::PeerDisconnected(std::int32_t id) {
    // A pending connection was never announced, so its end is not announced either.
    if (clients.find(id) == clients.end()) return;
    removes.insert(id);
    LogLine::Info("客户端 " + std::to_string(id) + " 从服务器断开。");
    if (OnDisconnected) OnDisconnected(id);
}

void Server::PeerSend(std::int32_t id, ByteSegment datagram) {
    auto found = clients.find(id);
    if (found == clients.end()) {
        LogLine::Warn("服务器向无效的客户端发送信息。客户端：" + std::to_string(id));
        return;
    }
    if (socket < 0) return;
    std::string error;
    Extensions::SendToClient(socket, datagram, found->second.endPoint, error);
    if (!error.empty()) LogLine::Error("服务器发送消息失败！\n" + error);
}

}  // namespace Corvane::Udp
