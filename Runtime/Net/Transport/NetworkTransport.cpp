/*
 * Joins the runtime's batch interface to the UDP library through one client object and one server
 * object. OnCreate builds both; until then the connect, send and update calls do nothing. Library
 * callbacks count incoming batches and pass them to the callback lists, while sends are counted
 * and handed straight down. The closing flags and `reporting` are set around calls that can
 * re-enter this class, so that a disconnect report can tell a local close from a remote one and a
 * refusal made during a connect report can wait for the next flush.
 */
#include "Net/Transport/NetworkTransport.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "Platform/Log.h"
#include "Udp/Helper.h"
#include "Udp/Log.h"

namespace Corvane::Net {

namespace {

Udp::ByteSegment ToUdp(ArraySegment segment) {
    return segment.array ? Udp::ByteSegment(segment.array + segment.offset, static_cast<std::size_t>(segment.count))
                         : Udp::ByteSegment();
}

// An empty message may come with a null data pointer. It gets the Empty() address, because a null
// array would turn it into the absent segment.
ArraySegment FromUdp(Udp::ByteSegment segment) {
    return ArraySegment(segment.data() ? segment.data() : ArraySegment::Empty(), 0,
                        static_cast<std::int32_t>(segment.size()));
}

// The port a scheme implies when a URI names none of its own.
int SchemeDefaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    // No port that passes the `own >= 0` test in ClientConnect equals -1, so with other schemes
    // the URI's own port is used.
    return -1;
}

std::string HostName() {
    // The zero fill and the byte held back keep the name terminated even when gethostname cuts it
    // short.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace

// The handlers capture nothing, so they hold no pointer to this transport and can outlive it.
void NetworkTransport::RouteLibraryLog() {
    Udp::Log::Info = [](const std::string& text) { Engine::Log::Info(text); };
    Udp::Log::Warn = [](const std::string& text) { Engine::Log::Warning(text); };
    Udp::Log::Error = [](const std::string& text) { Engine::Log::Error(text); };
}

void NetworkTransport::OnCreate() {
    RouteLibraryLog();
    setting = Udp::Setting(sendBufferSize, receiveBufferSize, maxTransmitUnit, timeout, receivePacketSize,
                           sendPacketSize, interval, resend, noDelay, congestion);
    client = std::make_unique<Udp::Client>(
        setting, [this] { OnClientConnected(); }, [this] { ClientDisconnected(); },
        [this](Udp::ByteSegment message, Udp::Channel channel) {
            ++clientCount.batchesIn;
            clientCount.bytesIn += message.size();
            OnClientReceive(FromUdp(message), static_cast<Channel>(channel));
        });
    CreateServer();
}

// Also run by StartServer for a stopped server; the assignment destroys the previous server object
// together with its peers.
void NetworkTransport::CreateServer() {
    server = std::make_unique<Udp::Server>(
        setting,
        [this](std::int32_t id) {
            // Set just while the connect handlers run, so that ServerDisconnect can recognise a
            // refusal of this same client.
            reporting = id;
            OnServerConnected(id);
            reporting = 0;
        },
        [this](std::int32_t id) { ServerDisconnected(id); },
        [this](std::int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
            ++serverCount.batchesIn;
            serverCount.bytesIn += message.size();
            OnServerReceive(id, FromUdp(message), static_cast<Channel>(channel));
        });
}

void NetworkTransport::ClientDisconnected() {
    // `closingClient` is true only while ClientDisconnect is on the stack. The reason can be read
    // during the callback and is cleared right after it.
    reason = closingClient ? std::string_view("Local") : std::string_view("Closed");
    OnClientDisconnected();
    reason = {};
}

void NetworkTransport::ServerDisconnected(std::int32_t id) {
    // Id 0 means no single close is running. While ServerDisconnect(7) runs, the end of 7 is
    // reported as "Local" and that of 9 as "Closed".
    reason = closingAll || (closingServerId != 0 && closingServerId == id) ? std::string_view("Local")
                                                                           : std::string_view("Closed");
    OnServerDisconnected(id);
    reason = {};
}

void NetworkTransport::ClientConnect(const std::optional<Uri>& uri) {
    if (!client) return;
    if (!uri) {
        client->Connect(address, port);
        return;
    }
    const int own = uri->port();
    // A port equal to the scheme's default counts as not given: https with 443 connects to `port`,
    // https with 9000 connects to 9000.
    const bool useOwn = own >= 0 && own != SchemeDefaultPort(uri->scheme());
    client->Connect(uri->host(), useOwn ? static_cast<std::uint16_t>(own) : port);
}

void NetworkTransport::ClientSend(ArraySegment segment, Channel channel) {
    if (!client) return;
    ++clientCount.batchesOut;
    clientCount.bytesOut += static_cast<std::uint64_t>(segment.count);
    client->Send(ToUdp(segment), static_cast<Udp::Channel>(channel));
}

void NetworkTransport::ClientDisconnect() {
    if (!client) return;
    closingClient = true;
    client->Disconnect();
    closingClient = false;
}

void NetworkTransport::StartServer() {
    if (!server) return;
    // A stopped server is rebuilt so that each start begins without any peer of the last run.
    if (!server->IsActive()) CreateServer();
    server->Connect(port);
}

void NetworkTransport::ServerSend(std::int32_t clientId, ArraySegment segment, Channel channel) {
    if (!server) return;
    ++serverCount.batchesOut;
    serverCount.bytesOut += static_cast<std::uint64_t>(segment.count);
    server->Send(clientId, ToUdp(segment), static_cast<Udp::Channel>(channel));
}

void NetworkTransport::ServerDisconnect(std::int32_t clientId) {
    if (!server) return;
    if (clientId != 0 && clientId == reporting) {
        // Refused inside its own connect report: the session's first flush has not run yet, so
        // a goodbye sent now would be lost and the client would only find out by its timeout.
        // It goes after the next flush, which also carries the handshake.
        refused.push_back(clientId);
        return;
    }
    // A disconnect handler may close another client from inside this call. If closing 3 leads to
    // closing 5, the id is 5 for the inner call and 3 again afterwards.
    const std::int32_t before = closingServerId;
    closingServerId = clientId;
    server->Disconnect(clientId);
    closingServerId = before;
}

Uri NetworkTransport::GetServerUri() { return Uri("https://" + HostName() + ":" + std::to_string(port)); }

void NetworkTransport::StopServer() {
    if (!server) return;
    // Every client is told goodbye before the socket closes; each end is reported once.
    std::vector<std::int32_t> ids;
    // The ids are copied first, since disconnecting may change the client map while it is being
    // walked.
    ids.reserve(server->GetClients().size());
    for (const auto& [id, connection] : server->GetClients()) ids.push_back(id);
    // The loop below closes every listed client, so waiting refusals are no longer needed; an id
    // left here would be applied to the next run.
    refused.clear();
    closingAll = true;
    for (const std::int32_t id : ids) server->Disconnect(id);
    closingAll = false;
    server->StopServer();
}

std::int32_t NetworkTransport::GetMaxPacketSize(Channel channel) {
    if (channel == Channel::Reliable) return Udp::Helper::ReliableSize(setting.maxTransferUnit, receivePacketSize);
    return Udp::Helper::UnreliableSize(setting.maxTransferUnit);
}

std::int32_t NetworkTransport::UnreliableSize() { return Udp::Helper::UnreliableSize(maxTransmitUnit); }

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
    if (!server) return;
    // The flush must come first: it carries the handshake that a refused client needs before its
    // goodbye.
    server->AfterUpdate();
    if (refused.empty()) return;
    std::vector<std::int32_t> now;
    // Handlers run by the loop can change `refused` (StopServer clears it), so the loop walks its
    // own list. `reporting` is 0 again by now, so ServerDisconnect really closes these ids instead
    // of queueing them once more.
    now.swap(refused);
    for (const std::int32_t id : now) ServerDisconnect(id);
}

std::uint16_t NetworkTransport::boundPort() const { return server ? server->GetPort() : 0; }

}  // namespace Corvane::Net
