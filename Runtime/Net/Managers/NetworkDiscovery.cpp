/*
 * Runs LAN discovery as one of two exclusive roles, answering or searching, each with its own UDP
 * socket. Update drains the open socket: PollServer checks requests and hands the sender to
 * Answer, while PollClient parses answers and passes them to ProcessResponse, which tells the
 * listeners. While searching, Update also repeats the broadcast whenever nextRequestTime is
 * reached. Both roles start through OpenRole and end in StopDiscovery. They share one receive
 * buffer, so a datagram must be finished with before the next Receive.
 */
#include <corvane/net/managers/NetworkDiscovery.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <random>
#include <span>

#include <corvane/net/managers/DiscoveryDatagram.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/Transport.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {
namespace {

// True for an empty string too. The lambda takes unsigned char because isspace is undefined for
// negative values, which a plain char may hold.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Unscaled time keeps requests and log limits running at their normal pace while the game is
// paused or slowed.
double Now() { return Engine::Time::unscaledTimeAsDouble(); }

}  // namespace

void NetworkDiscovery::OnCreate() {
    // hi × 2^32 + lo with lo taken as signed, so a negative lo lowers the result.
    std::random_device source;
    const auto hi = static_cast<std::int32_t>(source());
    const auto lo = static_cast<std::int32_t>(source());
    // With hi = 1 and lo = -1 the id is 4294967296 - 1 = 4294967295.
    serverId = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(hi)) << 32) +
               static_cast<std::int64_t>(lo);
}

// Fills in only what was not set beforehand, so a game or test can supply its own transport,
// address hook or connection check.
void NetworkDiscovery::Start() {
    if (!transport) transport = NetworkManager::Transport();
    if (!serverUri && transport) {
        const auto* t = transport.get();
        transportName = Engine::Demangle(typeid(*t).name());
        // Captures the handle, not this or a raw pointer, and checks it at each call. The throw
        // for a vanished transport is caught in Answer, which drops the request.
        serverUri = [held = transport]() -> std::optional<Uri> {
            Transport* live = held.get();
            if (!live) throw std::runtime_error("the transport is gone");
            return live->GetServerUri();
        };
    }
    if (ClientManager* client = NetworkManager::Client()) {
        if (!clientConnected)
            clientConnected = [] {
                // The client is looked up at each call, so the check does not hold on to a manager
                // that may have gone.
                ClientManager* current = NetworkManager::Client();
                return current && current->state == ConnectState::Connected;
            };
        client->OnConnect.Add(Engine::Delegate<>(this, &NetworkDiscovery::NotifyClientConnected));
    }
}

void NetworkDiscovery::OnDestroy() {
    StopDiscovery();
    if (ClientManager* client = NetworkManager::Client())
        client->OnConnect.Remove(Engine::Delegate<>(this, &NetworkDiscovery::NotifyClientConnected));
}

// Closes both sockets before opening, so switching roles needs no separate stop. False means the
// role did not start; a failed open is rethrown instead.
bool NetworkDiscovery::OpenRole(DiscoverySocket& socket, std::uint16_t port) {
#if defined(__EMSCRIPTEN__)
    Engine::Log::Error("网络发现不支持WebGL");
    return false;
#endif
    StopDiscovery();  // one role at a time
    try {
        socket.Open(port);
    } catch (...) {
        // Closes everything again, so isAnswering and isSearching are both false when the
        // exception reaches the caller.
        StopDiscovery();
        throw;
    }
    return true;
}

void NetworkDiscovery::ServerBroadcast() {
    // The lock must be taken after OpenRole, whose StopDiscovery would release it again.
    if (OpenRole(udpServer, broadcastPort)) multicastLock.Acquire();
}

void NetworkDiscovery::StartDiscovery() {
    // Port 0 lets the system choose a free port; servers answer to the address a request came
    // from, so it need not be known in advance.
    if (OpenRole(udpClient, 0)) BroadcastDiscoveryRequest();
}

void NetworkDiscovery::StopDiscovery() {
    multicastLock.Release();
    udpServer.Close();
    udpClient.Close();
}

void NetworkDiscovery::NotifyServerStopped() {
    if (isAnswering()) StopDiscovery();
}

void NetworkDiscovery::NotifyClientConnected() {
    // Stops only a search. On a host that is answering, its own client connecting leaves the
    // answering role running.
    if (isSearching()) StopDiscovery();
}

void NetworkDiscovery::Update() {
    if (udpServer.isOpen()) PollServer();
    if (udpClient.isOpen()) {
        PollClient();
        // The socket is checked again because a listener called from PollClient may have stopped
        // the search.
        if (udpClient.isOpen() && Now() >= nextRequestTime) BroadcastDiscoveryRequest();
    }
}

void NetworkDiscovery::PollServer() {
    // Dropped datagrams count towards the limit too, so a flood of foreign traffic cannot hold the
    // frame. The socket is rechecked because the serverUri hook may stop discovery.
    for (int i = 0; i < MAX_DATAGRAMS_PER_FRAME && udpServer.isOpen(); ++i) {
        const auto received = udpServer.Receive(buffer);
        if (!received) return;
        const std::span<const std::uint8_t> datagram(buffer.data(), received->size);
        if (received->truncated || !DiscoveryDatagram::IsRequest(datagram, handshakeRequest)) {
            ++stats.requestsDropped;
            invalidHandshake.Hit(Now(), "无效的握手请求！");
            continue;
        }
        Answer(received->from);
    }
}

void NetworkDiscovery::Answer(const DiscoveryEndPoint& requester) {
    ServerResponse response;
    try {
        if (!serverUri) throw std::runtime_error("no server address");
        response.uri = serverUri();
    } catch (const std::exception&) {
        ++stats.requestsDropped;
        unsupportedTransport.Hit(Now(), "传输组件 " + transportName + " 不支持网络发现。");
        return;
    }
    response.serverId = serverId;
    // Checked after the address hook, so a failing hook is still logged. The request itself is
    // ignored without being counted.
    if (serverId == 0) return;
    const auto datagram = DiscoveryDatagram::WriteResponse(handshakeRequest, response);
    if (!datagram) {
        // The address text is too long to answer without amplifying the request.
        ++stats.requestsDropped;
        oversizedAnswer.Hit(Now(), "Discovery: the server address " +
                                       (response.uri ? response.uri->ToString() : std::string()) +
                                       " makes the answer too large; requests are not answered");
        return;
    }
    if (udpServer.Send(*datagram, requester)) {
        ++stats.requestsAnswered;
    } else {
        // A refused send is logged but counts as neither answered nor dropped.
        sendFailed.Hit(Now(), "Discovery: the answer to " + requester.ToString() + " could not be sent");
    }
}

std::optional<DiscoveryEndPoint> NetworkDiscovery::Target() {
    const std::string address = IsBlank(broadcastAddress) ? std::string(LIMITED_BROADCAST) : Trimmed(broadcastAddress);
    const auto parsed = DiscoveryEndPoint::ParseAddress(address);
    if (!parsed) return std::nullopt;
    return DiscoveryEndPoint{*parsed, broadcastPort};
}

void NetworkDiscovery::BroadcastDiscoveryRequest() {
    if (!udpClient.isOpen()) return;
    // Set before any early return, so a bad address is retried at the normal pace and not every
    // frame. At time 10 a rate of 3 gives 13, and a rate of 0 gives 10.1.
    nextRequestTime = Now() + std::max(0.1, static_cast<double>(broadcastRate));
    if (clientConnected && clientConnected()) {
        StopDiscovery();
        return;
    }
    // A mistyped address sends nothing rather than falling back to everyone on the network.
    const auto target = Target();
    if (!target) {
        sendFailed.Hit(Now(), "Discovery: the broadcast address \"" + broadcastAddress +
                                  "\" is not an IPv4 address; no request is sent");
        return;
    }
    const auto request = DiscoveryDatagram::WriteRequest(handshakeRequest);
    if (udpClient.Send(request, *target)) ++stats.requestsSent;  // failures are ignored: the next run retries
}

void NetworkDiscovery::PollClient() {
    // A listener may stop the search on finding its server; the loop then ends and the remaining
    // answers go unread.
    for (int i = 0; i < MAX_DATAGRAMS_PER_FRAME && udpClient.isOpen(); ++i) {
        const auto received = udpClient.Receive(buffer);
        if (!received) return;
        std::optional<ServerResponse> response;
        if (!received->truncated)
            response = DiscoveryDatagram::ReadResponse(std::span<const std::uint8_t>(buffer.data(), received->size),
                                                       handshakeRequest);
        if (!response) {
            ++stats.responsesDropped;
            continue;
        }
        ProcessResponse(std::move(*response), received->from);
    }
}

void NetworkDiscovery::ProcessResponse(ServerResponse response, const DiscoveryEndPoint& from) {
    std::optional<Uri> rewritten;
    try {
        rewritten = DiscoveryDatagram::ReplaceHost(*response.uri, from.AddressText());
    } catch (const std::exception&) {
    }
    if (!rewritten) {
        ++stats.responsesDropped;
        return;
    }
    response.uri = std::move(rewritten);
    response.endPoint = from.ToString();
    ++stats.responsesAccepted;
    try {
        // Repeated answers are not filtered: a server answering each request is reported each
        // time, and listeners can tell it by serverId. An exception is logged here so that the
        // remaining datagrams are still handled.
        OnServerFound.Invoke(response);
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
    }
}

}  // namespace Corvane::Net

ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkDiscovery, Engine::Behaviour);
