#include <corvane/net/session/NetworkTransport.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include <corvane/platform/Log.h>
#include <corvane/udp/DisconnectReason.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>

namespace Corvane::Net {

namespace {

Udp::ByteSegment ToUdp(ArraySegment segment) {
    return segment.array ? Udp::ByteSegment(segment.array + segment.offset, static_cast<std::size_t>(segment.count))
                         : Udp::ByteSegment();
}

ArraySegment FromUdp(Udp::ByteSegment segment) {
    return ArraySegment(segment.data() ? segment.data() : ArraySegment::Empty(), 0,
                        static_cast<std::int32_t>(segment.size()));
}

// The port a scheme implies when a URI names none of its own.
int SchemeDefaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    return -1;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

void NetworkTransport::RouteLibraryLog() {
    // The hooks are process-wide: bridged once, by the first transport (or a program that asks
    // earlier), not again by every transport a bot process creates.
    static std::once_flag routed;
    std::call_once(routed, [] {
        Udp::Log::Info = [](const std::string& text) { Engine::Log::Info(text); };
        Udp::Log::Warn = [](const std::string& text) { Engine::Log::Warning(text); };
        Udp::Log::Error = [](const std::string& text) { Engine::Log::Error(text); };
    });
}

void NetworkTransport::Reflect(Engine::TypeBuilder<NetworkTransport>& type) {
    type.Field("address", &NetworkTransport::address)
        .Field("port", &NetworkTransport::port)
        .Field("noDelay", &NetworkTransport::noDelay)
        .Field("congestion", &NetworkTransport::congestion)
        .Field("resend", &NetworkTransport::resend)
        .Field("timeout", &NetworkTransport::timeout)
        .Field("maxTransferUnit", &NetworkTransport::maxTransferUnit)
        .Field("sendBufferSize", &NetworkTransport::sendBufferSize)
        .Field("receiveBufferSize", &NetworkTransport::receiveBufferSize)
        .Field("sendPacketSize", &NetworkTransport::sendPacketSize)
        .Field("receivePacketSize", &NetworkTransport::receivePacketSize)
        .Field("interval", &NetworkTransport::interval)
        .Field("redundant", &NetworkTransport::redundant)
        .Field("lowLatency", &NetworkTransport::lowLatency)
        .Field("bindAddress", &NetworkTransport::bindAddress);
}

void NetworkTransport::OnCreate() {
    RouteLibraryLog();
    setting = Udp::Setting(sendBufferSize, receiveBufferSize, maxTransferUnit, timeout, receivePacketSize,
                           sendPacketSize, interval, resend, noDelay, congestion);
    setting.redundant = redundant;
    setting.lowLatency = lowLatency;
    CreateClient();
    CreateServer();
}

void NetworkTransport::CreateClient() {
    client = std::make_unique<Udp::Client>(
        setting, [this] { OnClientConnected(); },
        [this](Udp::DisconnectReason why) { ReportClientEnd(Udp::ToString(why)); },
        [this](Udp::ByteSegment message, Udp::Channel channel) {
            ++clientCount.batchesIn;
            clientCount.bytesIn += message.size();
            OnClientReceive(FromUdp(message), channel);
        });
}

void NetworkTransport::ReportClientEnd(std::string_view why) {
    clientActive = false;
    reason = why;
    OnClientDisconnected();
    reason = {};
}

void NetworkTransport::CreateServer() {
    server = std::make_unique<Udp::Server>(
        setting, [this](std::int32_t id) { OnServerConnected(id); },
        [this](std::int32_t id, Udp::DisconnectReason why) {
            reason = Udp::ToString(why);
            OnServerDisconnected(id);
            reason = {};
        },
        [this](std::int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
            ++serverCount.batchesIn;
            serverCount.bytesIn += message.size();
            OnServerReceive(id, FromUdp(message), channel);
        });
}

void NetworkTransport::ClientConnect(const std::optional<Uri>& uri) {
    if (!client) return;
    // Set first: a connect that fails at once reports its end from inside Connect.
    clientActive = true;
    if (!uri) {
        client->Connect(address, port);
        return;
    }
    const int own = uri->port();
    const bool useOwn = own >= 0 && own != SchemeDefaultPort(uri->scheme());
    client->Connect(uri->host(), useOwn ? static_cast<std::uint16_t>(own) : port);
}

void NetworkTransport::ClientSend(ArraySegment segment, Channel channel) {
    if (!client) return;
    ++clientCount.batchesOut;
    clientCount.bytesOut += static_cast<std::uint64_t>(segment.count);
    client->Send(ToUdp(segment), channel);
}

void NetworkTransport::ClientDisconnect() {
    if (!client) return;
    if (client->GetState() == Udp::State::Connected) {
        client->Disconnect();  // says goodbye and reports the end
        return;
    }
    if (!clientActive) return;
    // Still connecting: the UDP client has no goodbye for an attempt its server never answered
    // and reports nothing. The attempt goes with the client object, and its end is reported
    // here, once, as the managers rely on.
    CreateClient();
    ReportClientEnd(Udp::ToString(Udp::DisconnectReason::Local));
}

void NetworkTransport::StartServer() {
    if (!server) return;
    if (server->IsActive()) {
        server->Connect(bindAddress, port);  // the UDP server warns that it runs already
        return;
    }
    // Each start builds the server anew: no peer of the last run survives, and the UDP layer's
    // connection limit follows the one the server manager set.
    setting.maxConnections = static_cast<std::int32_t>(std::min<std::uint32_t>(maxConnections, INT32_MAX));
    CreateServer();
    server->Connect(bindAddress, port);
}

void NetworkTransport::ServerSend(std::int32_t clientId, ArraySegment segment, Channel channel) {
    if (!server) return;
    ++serverCount.batchesOut;
    serverCount.bytesOut += static_cast<std::uint64_t>(segment.count);
    server->Send(clientId, ToUdp(segment), channel);
}

void NetworkTransport::ServerDisconnect(std::int32_t clientId) {
    if (server) server->Disconnect(clientId);
}

std::size_t NetworkTransport::ServerQueuedBytes(std::int32_t clientId) {
    const Udp::Connection* connection = server ? server->GetConnection(clientId) : nullptr;
    return connection && connection->peer ? connection->peer->GetProtocol().SendQueueBytes() : 0;
}

void NetworkTransport::ServerDisconnectQueueFull(std::int32_t clientId) {
    if (server) server->Disconnect(clientId, Udp::DisconnectReason::QueueFull);
}

Uri NetworkTransport::GetServerUri() {
    // The port actually listened on: with port 0 the system picked it.
    const std::uint16_t listening = boundPort();
    return Uri("https://" + HostName() + ":" + std::to_string(listening ? listening : port));
}

void NetworkTransport::StopServer() {
    if (!server) return;
    // Every client is told goodbye before the socket closes; each end is reported once.
    for (const std::int32_t id : server->ConnectionIds()) server->Disconnect(id);
    server->StopServer();
}

std::int32_t NetworkTransport::GetMaxPacketSize(Channel channel) {
    if (channel == Channel::Reliable) return Udp::Helper::ReliableSize(setting.maxTransferUnit, receivePacketSize);
    return Udp::Helper::UnreliableSize(setting.maxTransferUnit);
}

std::int32_t NetworkTransport::UnreliableSize() { return Udp::Helper::UnreliableSize(maxTransferUnit); }

void NetworkTransport::ClientEarlyUpdate() {
    if (client) client->EarlyUpdate();
}
void NetworkTransport::ClientAfterUpdate() {
    if (client) client->AfterUpdate();
}
void NetworkTransport::ServerEarlyUpdate() {
    if (server) server->EarlyUpdate();
}
void NetworkTransport::ServerAfterUpdate() {
    if (server) server->AfterUpdate();
}

std::uint16_t NetworkTransport::boundPort() const { return server ? server->GetPort() : 0; }

double NetworkTransport::ServerMeanRoundTripMs() const {
    if (!server) return 0;
    double sum = 0;
    std::size_t sessions = 0;
    for (const std::int32_t id : server->ConnectionIds())
        if (const Udp::Connection* connection = server->GetConnection(id); connection && connection->peer) {
            sum += connection->peer->GetProtocol().roundTripTimeSmooth;
            ++sessions;
        }
    return sessions ? sum / static_cast<double>(sessions) : 0;
}

}  // namespace Corvane::Net
