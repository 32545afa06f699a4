#include <corvane/udp/Client.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <corvane/udp/Extensions.h>
#include <corvane/udp/Header.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>

namespace Corvane::Udp {

Client::Client(const Setting& setting, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
               ReceiveCallback onReceive, Clock clockSource)
    : OnConnected(std::move(onConnected)),
      OnDisconnected(std::move(onDisconnected)),
      OnReceive(std::move(onReceive)),
      setting(setting.Validated()),
      clock(std::move(clockSource)) {
    buffer.assign(static_cast<std::size_t>(this->setting.maxTransferUnit), 0);
}

Client::~Client() { CloseSocket(); }

std::uint64_t Client::Now() const { return clock ? clock() : Helper::SteadyMs(); }

void Client::CloseSocket() {
    if (socket >= 0) ::close(socket);
    // The -1 makes a second close harmless and is what TryReceive and PeerSend test.
    socket = -1;
}

void Client::CreatePeer() {
    peer = std::make_unique<Peer>(
        setting, 0, [this] { PeerAuthority(); }, [this] { PeerDisconnected(); },
        [this](ByteSegment datagram) { PeerSend(datagram); },
        [this](ByteSegment message, Channel channel) {
            if (OnReceive) OnReceive(message, channel);
        },
        clock);
    if (!logGate) {
        logGate = [this](Peer::Notice notice) {
            if (notice == Peer::Notice::Handshake) return true;
            return limiter.Allow(notice == Peer::Notice::WrongCookie ? LOG_COOKIE : LOG_INPUT, Now());
        };
    }
    peer->logGate = &logGate;
}

void Client::Connect(const std::string& address, std::uint16_t port) {
    if (state == State::Connected) {
        LogLine::Warn("客户端已经连接！");
        return;
    }
    // An earlier attempt whose handshake never completed is dropped without a notice.
    if (peer) retired.push_back(std::move(peer));
    CloseSocket();

    std::vector<EndPoint> addresses;
    if (!Helper::TryGetAddress(address, addresses)) {
        ReportDisconnect(DisconnectReason::Refused);
        return;
    }
    CreatePeer();
    refused = false;
    endPoint = addresses.front();
    endPoint.SetPort(port);
    LogLine::Info("客户端连接到：" + endPoint.Address() + " 端口：" + std::to_string(port) + "。");

    socket = ::socket(endPoint.Family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0 || ::connect(socket, endPoint.Data(), endPoint.Length()) != 0) {
        LogLine::Error("客户端连接失败！\n" + std::string(std::strerror(errno)));
        CloseSocket();
        retired.push_back(std::move(peer));
        endPoint = EndPoint();
        ReportDisconnect(DisconnectReason::Refused);
        return;
    }
    Extensions::SetBufferSize(socket, setting.sendBufferSize, setting.receiveBufferSize);
    peer->Handshake();
}

namespace {

// Whether a reliable datagram carries a push segment whose header and payload `match` accepts.
// Reads through the bounds-checked decoders only: a truncated segment ends the search.
template <class Match>
bool CarriesPush(ByteSegment d, Match match) {
    std::uint8_t channel = 0;
    std::uint32_t cookie = 0;
    if (d.size() <= static_cast<std::size_t>(Helper::METADATA_BYTES) || !Helper::DecodeMetadata(d, channel, cookie) ||
        channel != static_cast<std::uint8_t>(Channel::Reliable)) {
        return false;
    }
    std::size_t at = Helper::METADATA_BYTES;
    SegmentHeader segment;
    while (SegmentHeader::Decode(d, at, segment)) {
        if (!segment.PayloadFits(d, at)) return false;
        const ByteSegment payload = d.subspan(at + SegmentHeader::BYTES, segment.length);
        std::uint8_t header = 0;
        if (segment.command == Protocol::CMD_PUSH && Helper::Decode8u(payload, 0, header) &&
            match(segment, static_cast<Header>(header))) {
            return true;
        }
        at += SegmentHeader::BYTES + segment.length;
    }
    return false;
}

}  // namespace

bool Client::IsHandshakeAnswer(ByteSegment d) {
    return CarriesPush(d, [](const SegmentHeader& segment, Header header) {
        return segment.serialNumber == 0 && segment.length == 5 && header == Header::Handshake;
    });
}

bool Client::IsRefusal(ByteSegment d) {
    // A goodbye that acknowledges nothing: a session's own goodbye acknowledges at least our
    // handshake.
    return CarriesPush(d, [](const SegmentHeader& segment, Header header) {
        return segment.unAcknowledge == 0 && segment.length == 1 && header == Header::Disconnect;
    });
}

void Client::Disconnect() {
    // A pending attempt is still Disconnected, so this leaves it running; the transport drops it
    // by replacing the client.
    if (state == State::Disconnected) return;
    if (peer) peer->Disconnect();
}

void Client::Send(ByteSegment segment, Channel channel) {
    if (state == State::Disconnected || !peer) {
        LogLine::Warn("客户端没有连接，发送消息失败！");
        return;
    }
    peer->Send(segment, channel);
}

bool Client::TryReceive(ByteSegment& segment) {
    if (socket < 0) return false;
    std::string error;
    bool truncated = false;
    if (Extensions::ReceiveFormServer(socket, buffer, segment, truncated, error)) {
        if (truncated && limiter.Allow(LOG_OVERSIZED, Now())) LogLine::Warn("客户端丢弃了超长的数据报。");
        return true;
    }
    if (!error.empty()) {
        LogLine::Info("客户端接收消息失败！\n" + error);
        if (peer) peer->Disconnect(DisconnectReason::Refused);
    }
    return false;
}

void Client::EarlyUpdate() {
    retired.clear();
    limiter.Tick(Now());
    if (!peer) return;
    ByteSegment datagram;
    // The budget keeps a flood aimed at this socket from holding the frame; the rest waits.
    const auto budget = static_cast<std::size_t>(setting.receiveBudget);
    for (std::size_t read = 0; peer && read < budget && TryReceive(datagram); ++read) {
        // Until the handshake completes, only the server's answer (or its refusal) gets in: datagrams of an older
        // session with this address (its pings and acknowledgements are stamped with the same zero
        // cookie) would otherwise mark the new handshake acknowledged or fill the new receive
        // window with stale segments.
        if (datagram.empty()) continue;
        const bool refusal = IsRefusal(datagram);
        if (state != State::Connected && !IsHandshakeAnswer(datagram) && !refusal) continue;
        refused = refused || refusal;
        peer->Input(datagram);
    }
    if (peer) peer->EarlyUpdate();
}

void Client::AfterUpdate() {
    retired.clear();
    if (peer) peer->AfterUpdate();
}

std::uint32_t Client::NextTimeoutMs() const { return peer ? peer->MsUntilDue() : Protocol::NOTHING_DUE; }

bool Client::Wait(std::uint32_t maxMs) { return Extensions::WaitReadable(socket, std::min(maxMs, NextTimeoutMs())); }

void Client::PeerAuthority() {
    LogLine::Info("客户端连接成功。");
    // Set before the callback, so a handler can already send.
    state = State::Connected;
    if (OnConnected) OnConnected();
}

void Client::PeerDisconnected() {
    LogLine::Info("客户端断开连接。");
    CloseSocket();
    DisconnectReason reason = peer ? peer->GetDisconnectReason() : DisconnectReason::Local;
    if (reason == DisconnectReason::Goodbye && refused) reason = DisconnectReason::ServerFull;
    // The peer is still running the call that disconnected it: keep it alive until the next frame.
    if (peer) retired.push_back(std::move(peer));
    endPoint = EndPoint();
    state = State::Disconnected;
    ReportDisconnect(reason);
}

void Client::ReportDisconnect(DisconnectReason reason) {
    LogLine::Warn(std::string("客户端断开连接，原因：") + ToString(reason));
    if (OnDisconnected) OnDisconnected(reason);
}

void Client::PeerSend(ByteSegment datagram) {
    // A peer that is still finishing its last call may try to send after the socket was closed.
    if (socket < 0) return;
    std::string error;
    Extensions::SendToServer(socket, datagram, error);
    // A failed send is only logged; unlike a receive error, it does not end the session.
    if (!error.empty()) LogLine::Error("客户端发送消息失败！\n" + error);
}

}  // namespace Corvane::Udp
