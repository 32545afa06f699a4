#include <corvane/udp/Server.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <corvane/udp/Extensions.h>
#include <corvane/udp/Header.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Protocol.h>

namespace Corvane::Udp {

namespace {

// Drawn twice by the constructor: once to key the address hash and once to seed the id stream, so
// neither bucket placement nor ids repeat from one server object to the next.
std::uint64_t SecureKey() {
    std::uint64_t key = 0;
    Helper::SecureRandom(&key, sizeof(key));
    return key;
}

// splitmix64: a fast stream whose outputs cannot be told from its secret seed's position.
std::uint64_t NextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A client's first datagram and our answer to it: the acknowledgement of its handshake and our
// own handshake, one segment each. A stranger can never make us send more than it sent three
// times over (the answer is under twice the handshake).
constexpr std::size_t HANDSHAKE_BYTES = Helper::METADATA_BYTES + Protocol::SEGMENT_HEADER_BYTES + 5;
constexpr std::size_t ANSWER_BYTES = Helper::METADATA_BYTES + 2 * Protocol::SEGMENT_HEADER_BYTES + 5;
static_assert(ANSWER_BYTES <= 3 * HANDSHAKE_BYTES);
// The refusal at the connection limit: one segment carrying a goodbye, smaller than what it answers.
constexpr std::size_t REFUSAL_BYTES = Helper::METADATA_BYTES + Protocol::SEGMENT_HEADER_BYTES + 1;
static_assert(REFUSAL_BYTES < HANDSHAKE_BYTES);

// A live client sends at least a ping a second: a session that heard nothing for two of them
// while a fresh handshake comes from its address has most likely lost its client.
constexpr std::uint64_t SILENT_MS = 2 * Helper::PING_INTERVAL_MS;

// Both cookies of an address stay valid for up to two slots, so its owner could swap sessions
// with every datagram by alternating them. A returning client's old session has lived longer
// than this; a brand-new one is kept, and the proof is tried again with the client's next
// datagram.
constexpr std::uint64_t REPLACE_AFTER_MS = Helper::PING_INTERVAL_MS;

// Writes one segment header (the wire layout of the ARQ layer).
std::size_t WriteSegment(std::uint8_t* at, std::uint8_t command, std::uint16_t window, std::uint32_t timestamp,
                         std::uint32_t serialNumber, std::uint32_t unAcknowledge, std::uint32_t length) {
    Helper::Encode32U(at, 0, 0);
    Helper::Encode8u(at, 4, command);
    Helper::Encode8u(at, 5, 0);
    Helper::Encode16U(at, 6, window);
    Helper::Encode32U(at, 8, timestamp);
    Helper::Encode32U(at, 12, serialNumber);
    Helper::Encode32U(at, 16, unAcknowledge);
    Helper::Encode32U(at, 20, length);
    return Protocol::SEGMENT_HEADER_BYTES;
}

// Counts a call of ours on the stack for as long as it runs, also when a callback throws out of
// it: a server left counting would never read or compact again.
class Nested {
public:
    // Holds a reference, so the counter has to outlive this object; the server passes its own
    // depth and receiving members.
    explicit Nested(int& counter) : counter(counter) { ++counter; }
    ~Nested() { --counter; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    int& counter;
};

}  // namespace

std::size_t Server::EndPointHash::operator()(const EndPoint& endPoint) const {
    std::uint64_t hash = key;
    auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t at = 0; at < size; at += 8) {
            // A short tail is padded with zeros: a 2-byte port or a 4-byte IPv4 address makes one
            // chunk, a 16-byte IPv6 address makes two. Each chunk is mixed into the running hash,
            // so the order of the fields matters.
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, bytes + at, std::min<std::size_t>(8, size - at));
            hash = (hash ^ chunk) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
    };
    const std::uint16_t family = static_cast<std::uint16_t>(endPoint.Family());
    const std::uint16_t port = endPoint.Port();
    mix(&family, sizeof(family));
    mix(&port, sizeof(port));
    if (endPoint.Family() == AF_INET) {
        mix(&reinterpret_cast<const sockaddr_in*>(endPoint.Data())->sin_addr, sizeof(in_addr));
    } else if (endPoint.Family() == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(endPoint.Data());
        mix(&v6->sin6_addr, sizeof(in6_addr));
        // The same link-local address can exist on several interfaces, and the scope id tells
        // those senders apart.
        mix(&v6->sin6_scope_id, sizeof(v6->sin6_scope_id));
    }
    return static_cast<std::size_t>(hash);
}

Server::Server(const Setting& requested, ConnectedCallback onConnected, DisconnectedCallback onDisconnected,
               ReceiveCallback onReceive, Clock clockSource)
    : OnConnected(std::move(onConnected)),
      OnDisconnected(std::move(onDisconnected)),
      OnReceive(std::move(onReceive)),
      byEndPoint(16, EndPointHash{SecureKey()}),
      setting(requested.Validated()),
      clock(std::move(clockSource)),
      idState(SecureKey()),
      cookieHash(SecureKey(), SecureKey()),
      limiter({{"服务器丢弃了来自未知地址的无效数据", false},
               {"服务器丢弃了超长的数据报", true},
               {"P2P丢弃了无效的签名缓存", true},
               {"服务器连接数已满，拒绝了新的客户端", true},
               {"P2P握手信息", false},
               {"P2P输入消息失败", true}}) {
    buffer.assign(static_cast<std::size_t>(setting.maxTransferUnit), 0);
}

Server::~Server() { StopServer(); }

// Milliseconds from the injected clock, or from the steady clock when none was given. Timeouts and
// silence are measured on this one source, which is also handed to the peers.
std::uint64_t Server::Now() const { return clock ? clock() : Helper::SteadyMs(); }

bool Server::IsHandshakeDatagram(ByteSegment d) {
    const std::size_t at = Helper::METADATA_BYTES;  // the first ARQ segment
    std::uint8_t channel = 0, header = 0;
    std::uint32_t cookie = 0, clientCookie = 0;
    SegmentHeader segment;
    if (!Helper::DecodeMetadata(d, channel, cookie) || !SegmentHeader::Decode(d, at, segment) ||
        segment.length != 5 || !segment.PayloadFits(d, at)) {
        return false;
    }
    const ByteSegment message = d.subspan(at + SegmentHeader::BYTES, segment.length);
    // The client's own cookie must be zero, as a conforming client's is: the session created at
    // the proof stamps that, since nothing about the handshake is kept.
    return channel == static_cast<std::uint8_t>(Channel::Reliable) && cookie == 0 && segment.conversation == 0 &&
           segment.command == Protocol::CMD_PUSH && segment.fragment == 0 && segment.serialNumber == 0 &&
           Helper::Decode8u(message, 0, header) && header == static_cast<std::uint8_t>(Header::Handshake) &&
           Helper::DecodeHandshake(message.subspan(1), clientCookie) && clientCookie == 0;
}

std::uint32_t Server::Cookie(const EndPoint& sender, std::uint64_t slot, std::uint8_t variant) const {
    std::uint8_t input[40] = {};
    std::size_t size = 0;
    auto put = [&](const void* data, std::size_t count) {
        std::memcpy(input + size, data, count);
        size += count;
    };
    const auto family = static_cast<std::uint8_t>(sender.Family());
    const std::uint16_t port = sender.Port();
    put(&slot, sizeof(slot));
    put(&variant, sizeof(variant));
    put(&family, sizeof(family));
    put(&port, sizeof(port));
    if (sender.Family() == AF_INET) {
        put(&reinterpret_cast<const sockaddr_in*>(sender.Data())->sin_addr, sizeof(in_addr));
    } else if (sender.Family() == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(sender.Data());
        put(&v6->sin6_addr, sizeof(in6_addr));
        put(&v6->sin6_scope_id, sizeof(v6->sin6_scope_id));
    }
    const std::uint64_t hash = cookieHash.Hash(input, size);
    // Zero is what a client waiting for our answer stamps: it must never pass as proof.
    auto cookie = static_cast<std::uint32_t>(hash);
    if (cookie == 0) cookie = static_cast<std::uint32_t>(hash >> 32);
    return cookie != 0 ? cookie : 1;
}

std::uint32_t Server::AnswerCookie(const EndPoint& sender, const Connection* live, std::uint64_t now) const {
    const std::uint64_t slot = now / static_cast<std::uint64_t>(setting.cookieSlotMs);
    const std::uint32_t cookie = Cookie(sender, slot, 0);
    // A client coming back to the address of a live session must stamp something other than that
    // session's cookie, or its proof would be taken for the old session's traffic.
    if (live != nullptr && cookie == static_cast<std::uint32_t>(live->peer->GetCookie())) {
        return Cookie(sender, slot, 1);
    }
    return cookie;
}

std::int32_t Server::AnswerCookie(const EndPoint& sender) const {
    auto found = byEndPoint.find(sender);
    const Connection* live = found != byEndPoint.end() && !(*found)->removed ? *found : nullptr;
    return static_cast<std::int32_t>(AnswerCookie(sender, live, Now()));
}

void Server::Connect(std::uint16_t port) { Connect("", port); }

void Server::Connect(const std::string& bindAddress, std::uint16_t port) {
    if (socket >= 0) {
        LogLine::Warn("服务器已经连接！");
        return;
    }
    // An empty address or "::" means every interface on both IP versions. Any other text must
    // parse as an IPv4 or IPv6 literal, since host names are not resolved here.
    EndPoint local = EndPoint::Any6(port);
    bool dualStack = true;
    if (!bindAddress.empty() && bindAddress != "::") {
        in_addr v4{};
        in6_addr v6{};
        if (inet_pton(AF_INET, bindAddress.c_str(), &v4) == 1) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr = v4;
            address.sin_port = htons(port);
            local = EndPoint(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        } else if (inet_pton(AF_INET6, bindAddress.c_str(), &v6) == 1) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = v6;
            address.sin6_port = htons(port);
            local = EndPoint(reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        } else {
            LogLine::Error("服务器启动失败！\n无效的绑定地址：" + bindAddress);
            return;
        }
        dualStack = false;
    }
    socket = ::socket(local.Family(), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        LogLine::Error("服务器启动失败！\n" + std::string(std::strerror(errno)));
        return;
    }
    if (local.Family() == AF_INET6) {
        // Every address: IPv4 senders arrive as mapped IPv6 addresses. One IPv6 address: that only.
        const int v6Only = dualStack ? 0 : 1;
        // A refused option does not stop the start. It is worth a warning only in dual mode, where
        // IPv4 clients might then be unable to reach the server.
        if (setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof(v6Only)) != 0 && dualStack) {
            LogLine::Warn("服务器不能设置成双模式！\n" + std::string(std::strerror(errno)));
        }
    }
    if (::bind(socket, local.Data(), local.Length()) != 0) {
        LogLine::Error("服务器启动失败！\n" + std::string(std::strerror(errno)));
        ::close(socket);
        // The other methods take a non-negative value as a running server; with the closed
        // descriptor left in place, a second Connect would refuse to start.
        socket = -1;
        return;
    }
    Extensions::SetBufferSize(socket, setting.sendBufferSize, setting.receiveBufferSize);
    // One flat block cut into slots of buffer.size() bytes: datagram i starts at i * slot, and its
    // sender and length sit at index i of the two arrays below.
    batch.assign(BATCH * buffer.size(), 0);
    batchSenders.assign(BATCH, EndPoint());
    batchLengths.assign(BATCH, 0);
}

std::uint16_t Server::GetPort() const {
    if (socket < 0) return 0;
    // Asks the system rather than remembering the argument of Connect, because binding to port 0
    // lets the system choose the port.
    EndPoint local;
    socklen_t length = EndPoint::Capacity();
    if (getsockname(socket, local.Data(), &length) != 0) return 0;
    local.SetLength(length);
    return local.Port();
}

std::size_t Server::MemoryBytes() const {
    // A hash node holds the key, the value, the cached hash and the next pointer.
    constexpr std::size_t NODE_BYTES = 2 * sizeof(void*);
    std::size_t bytes = connections.capacity() * sizeof(std::unique_ptr<Connection>) +
                        byEndPoint.bucket_count() * sizeof(void*) + byId.bucket_count() * sizeof(void*) +
                        byEndPoint.size() * (sizeof(Connection*) + NODE_BYTES) +
                        byId.size() * (sizeof(std::int32_t) + sizeof(Connection*) + NODE_BYTES);
    // The peer lives inside the connection record: its own size is in sizeof(Connection).
    for (const auto& connection : connections) {
        bytes += sizeof(Connection) + (connection->peer->MemoryBytes() - sizeof(Peer));
    }
    return bytes;
}

std::vector<std::int32_t> Server::ConnectionIds() const {
    std::vector<std::int32_t> ids;
    for (const auto& connection : connections) {
        if (!connection->removed) ids.push_back(connection->id);
    }
    return ids;
}

const Connection* Server::GetConnection(std::int32_t id) const {
    auto found = byId.find(id);
    if (found == byId.end()) return nullptr;
    return found->second;
}

void Server::Disconnect(std::int32_t id, DisconnectReason reason) {
    auto found = byId.find(id);
    if (found == byId.end() || found->second->removed) return;
    // A client dropped for its backlog still gets the goodbye: it goes first.
    if (reason == DisconnectReason::QueueFull) found->second->peer->GetProtocol().ClearSendQueue();
    found->second->peer->Disconnect(reason);
}

void Server::Send(std::int32_t id, ByteSegment segment, Channel channel) {
    auto found = byId.find(id);
    if (found == byId.end() || found->second->removed) return;
    found->second->peer->Send(segment, channel);
}

bool Server::TryReceive(EndPoint& sender, ByteSegment& segment) {
    if (socket < 0) return false;
    std::string error;
    bool truncated = false;
    if (Extensions::ReceiveFormClient(socket, buffer, segment, sender, truncated, error)) {
        ++statistics.datagramsReceived;
        // A datagram cut short still counts as received and returns true; false means that nothing
        // was read or that the read failed.
        if (truncated) DroppedOversized(sender, Now());
        return true;
    }
    if (!error.empty()) LogLine::Error("服务器接收信息失败！\n" + error);
    return false;
}

void Server::DroppedOversized(const EndPoint& sender, std::uint64_t now) {
    ++statistics.oversized;
    if (limiter.Allow(LogOversized, now)) LogLine::Warn("服务器丢弃了来自 " + sender.ToString() + " 的超长数据报。");
}

void Server::ReceiveBatches(std::uint64_t now) {
    // A callback that calls EarlyUpdate again must not read into the batch being processed.
    if (receiving) return;
    const Nested reading(receiving);
    const std::size_t slot = buffer.size();
    std::size_t read = 0;
    const auto budget = static_cast<std::size_t>(setting.receiveBudget);
    // The socket is tested again on each round because a callback run from Process may have called
    // StopServer.
    while (socket >= 0 && read < budget) {
        const std::size_t want = std::min(BATCH, budget - read);
        std::string error;
        const std::size_t got =
            Extensions::ReceiveBatchFormClient(socket, batch, slot, std::span<EndPoint>(batchSenders.data(), want),
                                               std::span<std::size_t>(batchLengths.data(), want), error);
        if (!error.empty()) LogLine::Error("服务器接收信息失败！\n" + error);
        statistics.datagramsReceived += got;
        // Oversized and empty datagrams go no further than this loop, yet they use up budget like
        // the others, so a stream of them cannot keep the loop running.
        for (std::size_t i = 0; i < got; ++i) {
            if (batchLengths[i] == Extensions::TRUNCATED) {
                DroppedOversized(batchSenders[i], now);
            } else if (batchLengths[i] > 0) {
                Process(batchSenders[i], ByteSegment(batch.data() + i * slot, batchLengths[i]));
            }
        }
        read += got;
        // A batch that was not filled means the socket had no more to give, so another system call
        // is saved.
        if (got < want) break;
    }
}

std::int32_t Server::NewId() {
    for (;;) {
        const auto id = static_cast<std::int32_t>(NextRandom(idState));
        // Zero is never given out, while negative ids are possible. The id of a removed session
        // stays taken until Compact erases it, so a new client cannot inherit it while callbacks
        // for the old one are still running.
        if (id != 0 && byId.find(id) == byId.end()) return id;
    }
}

void Server::CreatePeer(Connection& c, std::int32_t cookie) {
    // Every session runs on the server's clock: our answer's timestamp, which the client's first
    // acknowledgement echoes, was taken from it.
    Clock peerClock = clock ? clock : Clock(&Helper::SteadyMs);
    Peer& peer = c.peer.emplace(
        setting, cookie, Peer::AuthorityCallback(), [this, &c] { PeerDisconnected(c); },
        [this, &c](ByteSegment datagram) { PeerSend(c, datagram); },
        [this, &c](ByteSegment message, Channel channel) {
            if (!c.removed && OnReceive) OnReceive(c.id, message, channel);
        },
        std::move(peerClock));
    // What the ARQ layer refuses can come from any connected client, once per datagram.
    if (!logGate) {
        logGate = [this](Peer::Notice notice) {
            return notice == Peer::Notice::Handshake || limiter.Allow(LogInput, Now());
        };
    }
    peer.logGate = &logGate;
}

void Server::Process(const EndPoint& sender, ByteSegment datagram) {
    if (datagram.size() > buffer.size()) {
        ++statistics.oversized;
        return;
    }
    const std::uint64_t now = Now();
    auto found = byEndPoint.find(sender);
    Connection* known = found != byEndPoint.end() ? *found : nullptr;
    Connection* live = known != nullptr && !known->removed ? known : nullptr;
    std::uint8_t channel = 0;
    std::uint32_t cookieField = 0;
    // A datagram with content: metadata and at least one byte more.
    if (datagram.size() > static_cast<std::size_t>(Helper::METADATA_BYTES) &&
        Helper::DecodeMetadata(datagram, channel, cookieField)) {
        if (live != nullptr && cookieField == static_cast<std::uint32_t>(live->peer->GetCookie())) {
            live->lastReceiveMs = now;
            live->quiet = false;
            live->peer->Input(datagram);
            return;
        }
        if (IsHandshakeDatagram(datagram)) {
            Answer(sender, datagram, live, now);
            return;
        }
        if ((live == nullptr || now >= live->createdMs + REPLACE_AFTER_MS) &&
            IsProof(sender, datagram, cookieField, now)) {
            Admit(sender, datagram, live, now);
            return;
        }
    }
    // Late datagrams of an ended session are dropped quietly.
    if (known != nullptr && live == nullptr) return;
    if (live != nullptr) {
        if (datagram.size() <= static_cast<std::size_t>(Helper::METADATA_BYTES)) return;
        ++statistics.wrongCookie;
        // A zero cookie is a client still waiting for our answer (its pings, its handshake's
        // companions): expected, so not worth a line.
        if (cookieField != 0 && limiter.Allow(LogCookie, now)) {
            LogLine::Warn("P2P丢弃了无效的签名缓存。旧：" + std::to_string(live->peer->GetCookie()) + " 新：" +
                          std::to_string(cookieField));
        }
        return;
    }
    ++statistics.junk;
    if (limiter.Allow(LogJunk, now)) {
        LogLine::Info("服务器丢弃了来自 " + sender.ToString() + " 的无效数据。大小：" +
                      std::to_string(datagram.size()));
    }
}

void Server::Answer(const EndPoint& sender, ByteSegment handshake, Connection* live, std::uint64_t now) {
    // A replacement does not add a connection; a new sender beyond the limit gets a refusal.
    if (live == nullptr && established >= static_cast<std::size_t>(setting.maxConnections)) {
        ++statistics.refusedConnectionsFull;
        if (limiter.Allow(LogFull, now)) {
            LogLine::Warn("服务器连接数已满（" + std::to_string(setting.maxConnections) + "），拒绝了 " +
                          sender.ToString() + " 的握手。");
        }
        Refuse(sender, handshake.subspan(Helper::METADATA_BYTES + SegmentHeader::BYTES + 1, 4), 0, now);
        return;
    }
    if (live != nullptr && now >= live->lastReceiveMs + SILENT_MS) {
        // Most likely its client is back with a fresh session: what the old one still sends would
        // land in the new session's stream. Its client's next datagram lifts this.
        live->quiet = true;
    }
    // Only called for a datagram IsHandshakeDatagram accepted, so both reads succeed.
    SegmentHeader theirs;
    std::uint32_t clientCookie = 0;
    if (!SegmentHeader::Decode(handshake, Helper::METADATA_BYTES, theirs) ||
        !Helper::Decode32U(handshake, Helper::METADATA_BYTES + SegmentHeader::BYTES + 1, clientCookie)) {
        return;
    }
    const std::uint32_t clientTimestamp = theirs.timestamp;
    const std::uint32_t cookie = AnswerCookie(sender, live, now);
    const auto window = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(std::max(setting.receivePacketSize, Protocol::MIN_RECEIVE_WINDOW_SEGMENTS), 0xFFFF));
    std::uint8_t answer[ANSWER_BYTES];
    answer[0] = static_cast<std::uint8_t>(Channel::Reliable);
    // The client's cookie as it sent it (zero), as every datagram to it carries.
    Helper::Encode32U(answer, Helper::CHANNEL_HEADER_BYTES, clientCookie);
    std::size_t size = Helper::METADATA_BYTES;
    // The acknowledgement of its handshake (it measures its first round trip with it). Not when a
    // session lives at that address: its client would take the echoed timestamp, chosen by whoever
    // sent this handshake, as a round-trip sample. A returning client's handshake is then
    // acknowledged by its new session.
    if (live == nullptr) size += WriteSegment(answer + size, Protocol::CMD_ACK, window, clientTimestamp, 0, 1, 0);
    size += WriteSegment(answer + size, Protocol::CMD_PUSH, window, static_cast<std::uint32_t>(now), 0, 1, 5);
    answer[size++] = static_cast<std::uint8_t>(Header::Handshake);
    Helper::Encode32U(answer, static_cast<int>(size), cookie);
    size += 4;
    ++statistics.handshakesAnswered;
    statistics.unprovenBytesReceived += handshake.size();
    statistics.unprovenBytesSent += size;
    if (limiter.Allow(LogHandshake, now)) {
        LogLine::Info("P2P发送握手请求。签名缓存：" + std::to_string(static_cast<std::int32_t>(cookie)));
    }
    if (socket < 0) return;
    Queue(ByteSegment(answer, size), sender);
}

void Server::Refuse(const EndPoint& sender, ByteSegment clientCookie, std::uint32_t serialNumber, std::uint64_t now) {
    // Stateless like the answer: a goodbye in the session the client is opening, so that it ends
    // at once (DisconnectReason::ServerFull on its side) instead of waiting out its time-out.
    const auto window = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(std::max(setting.receivePacketSize, Protocol::MIN_RECEIVE_WINDOW_SEGMENTS), 0xFFFF));
    std::uint8_t refusal[REFUSAL_BYTES];
    refusal[0] = static_cast<std::uint8_t>(Channel::Reliable);
    std::memcpy(refusal + Helper::CHANNEL_HEADER_BYTES, clientCookie.data(), 4);
    std::size_t size = Helper::METADATA_BYTES;
    // Acknowledging nothing (una 0) marks it as a refusal: a session's goodbye acknowledges at
    // least the client's handshake.
    size +=
        WriteSegment(refusal + size, Protocol::CMD_PUSH, window, static_cast<std::uint32_t>(now), serialNumber, 0, 1);
    refusal[size++] = static_cast<std::uint8_t>(Header::Disconnect);
    statistics.unprovenBytesSent += size;
    if (socket < 0) return;
    Queue(ByteSegment(refusal, size), sender);
}

bool Server::IsProof(const EndPoint& sender, ByteSegment d, std::uint32_t cookieField, std::uint64_t now) const {
    std::uint8_t channel = 0;
    std::uint32_t stamped = 0;
    if (cookieField == 0 || !Helper::DecodeMetadata(d, channel, stamped) ||
        channel != static_cast<std::uint8_t>(Channel::Reliable)) {
        return false;
    }
    // The datagram of a client that has taken our answer and nothing else: well-formed segments,
    // each saying that serial number 0 (our handshake) is all it has received. Datagrams of an
    // older session at this address say more, so they never pass as a new session's proof.
    std::size_t at = Helper::METADATA_BYTES;
    int segments = 0;
    SegmentHeader segment;
    while (SegmentHeader::Decode(d, at, segment)) {
        if (segment.conversation != 0 || segment.command < Protocol::CMD_PUSH ||
            segment.command > Protocol::CMD_WIN_INS || segment.unAcknowledge != 1 || !segment.PayloadFits(d, at)) {
            return false;
        }
        at += SegmentHeader::BYTES + segment.length;
        ++segments;
    }
    if (segments == 0) return false;
    // The current slot's cookie or the previous one's, either variant (the one handed out beside
    // a live session may have been, and the session may have ended since).
    const std::uint64_t slot = now / static_cast<std::uint64_t>(setting.cookieSlotMs);
    const int slots = slot > 0 ? 2 : 1;
    for (int back = 0; back < slots; ++back) {
        for (std::uint8_t variant = 0; variant < 2; ++variant) {
            if (Cookie(sender, slot - static_cast<std::uint64_t>(back), variant) == cookieField) return true;
        }
    }
    return false;
}

void Server::Admit(const EndPoint& sender, ByteSegment datagram, Connection* live, std::uint64_t now) {
    if (live != nullptr) {
        ++statistics.replaced;
        LogLine::Warn("客户端 " + std::to_string(live->id) + " 的地址上有新的会话证明了地址，旧会话被替换。");
        // The old session's goodbye would reach the new client's fresh protocol as stale data.
        live->muted = true;
        live->peer->Disconnect(DisconnectReason::Replaced);
    }
    if (established >= static_cast<std::size_t>(setting.maxConnections)) {
        ++statistics.refusedConnectionsFull;
        if (limiter.Allow(LogFull, now)) {
            LogLine::Warn("服务器连接数已满（" + std::to_string(setting.maxConnections) + "），拒绝了 " +
                          sender.ToString() + "。");
        }
        // The limit was reached while its handshake was under way: it holds our handshake (serial
        // number 0), so the goodbye is the next message. A conforming client's cookie is zero.
        const std::uint8_t zero[4] = {0, 0, 0, 0};
        Refuse(sender, ByteSegment(zero, 4), 1, now);
        return;
    }
    std::uint8_t channel = 0;
    std::uint32_t cookieField = 0;
    if (!Helper::DecodeMetadata(datagram, channel, cookieField)) return;  // IsProof read it already
    auto owned = std::make_unique<Connection>(sender);
    Connection& c = *owned;
    c.id = NewId();
    c.lastReceiveMs = c.createdMs = now;
    CreatePeer(c, static_cast<std::int32_t>(cookieField));
    // A conforming client's cookie is zero (the handshake we answered said so).
    c.peer->AcceptHandshake(0);
    connections.push_back(std::move(owned));
    if (auto [at, added] = byEndPoint.insert(&c); !added) {
        // The replaced session's entry now names the new one (same address, same hash).
        auto entry = byEndPoint.extract(at);
        entry.value() = &c;
        byEndPoint.insert(std::move(entry));
    }
    byId[c.id] = &c;
    ++established;
    LogLine::Info("客户端 " + std::to_string(c.id) + " 连接到服务器。");
    if (OnConnected) {
        try {
            OnConnected(c.id);
        } catch (...) {
            // As an exception in a peer's own callbacks: that session ends, the server goes on.
            LogLine::Error("P2P发生异常，断开连接。\n" + Helper::ExceptionText() + ".");
            c.peer->Disconnect(DisconnectReason::Refused);
        }
    }
    if (!c.removed) c.peer->Input(datagram);
}

void Server::Compact() {
    if (!anyRemoved || depth > 0) return;
    anyRemoved = false;
    for (const auto& connection : connections) {
        if (!connection->removed) continue;
        auto id = byId.find(connection->id);
        if (id != byId.end() && id->second == connection.get()) byId.erase(id);
        auto at = byEndPoint.find(connection->endPoint);
        if (at != byEndPoint.end() && *at == connection.get()) byEndPoint.erase(at);
    }
    std::erase_if(connections, [](const std::unique_ptr<Connection>& connection) { return connection->removed; });
}

void Server::Input(const EndPoint& sender, ByteSegment datagram) {
    {
        const Nested nested(depth);
        Process(sender, datagram);
    }
    EndOfCall();
}

void Server::EarlyUpdate() {
    {
        const Nested nested(depth);
        const std::uint64_t now = Now();
        limiter.Tick(now);
        // The budget keeps a flood from starving this frame's flush; the rest waits in the socket.
        ReceiveBatches(now);
        // By index: callbacks may add connections (Input) while this runs.
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            if (c.removed) continue;
            c.peer->EarlyUpdate();
        }
    }
    EndOfCall();
}

void Server::AfterUpdate() {
    {
        const Nested nested(depth);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            if (!c.removed) c.peer->AfterUpdate();
        }
    }
    EndOfCall();
}

void Server::StopServer() {
    // What the last calls produced (goodbyes among it) still leaves.
    SendQueued();
    if (socket >= 0) ::close(socket);
    socket = -1;
}

void Server::PeerDisconnected(Connection& c) {
    if (c.removed) return;
    c.removed = true;
    anyRemoved = true;
    --established;
    const DisconnectReason reason = c.peer->GetDisconnectReason();
    LogLine::Info("客户端 " + std::to_string(c.id) + " 从服务器断开。");
    LogLine::Warn("客户端 " + std::to_string(c.id) + " 断开连接，原因：" + ToString(reason));
    if (OnDisconnected) OnDisconnected(c.id, reason);
}

void Server::PeerSend(Connection& c, ByteSegment datagram) {
    if (c.muted || c.quiet || socket < 0) return;
    Queue(datagram, c.endPoint);
}

void Server::Queue(ByteSegment datagram, const EndPoint& to) {
    if (!setting.sendBatch) {
        std::string error;
        ++statistics.sendCalls;
        ++statistics.datagramsSent;
        Extensions::SendToClient(socket, datagram, to, error);
        if (!error.empty()) LogLine::Error("服务器发送消息失败！\n" + error);
        return;
    }
    outOffsets.push_back(outBytes.size());
    outBytes.insert(outBytes.end(), datagram.begin(), datagram.end());
    outTo.push_back(to);
    // A batch is as large as one system call takes; a bigger tick sends in several.
    if (outTo.size() >= Extensions::MAX_SEND_BATCH_DATAGRAMS) SendQueued();
}

void Server::SendQueued() {
    if (outTo.empty()) return;
    if (socket >= 0) {
        outViews.clear();
        for (std::size_t i = 0; i < outOffsets.size(); ++i) {
            const std::size_t end = i + 1 < outOffsets.size() ? outOffsets[i + 1] : outBytes.size();
            outViews.emplace_back(outBytes.data() + outOffsets[i], end - outOffsets[i]);
        }
        // The lines are written once the batch is done: a log hook may well send again.
        const Extensions::BatchResult result = Extensions::SendBatchToClient(
            socket, outViews, outTo, sendBatchUnsupported,
            [this](std::size_t, const std::string& error) { sendErrors.push_back(error); });
        sendBatchUnsupported = result.unsupported;
        statistics.sendCalls += result.calls;
        statistics.datagramsSent += outViews.size();
    }
    outBytes.clear();
    outOffsets.clear();
    outTo.clear();
    std::vector<std::string> errors;
    errors.swap(sendErrors);
    for (const std::string& error : errors) LogLine::Error("服务器发送消息失败！\n" + error);
}

void Server::EndOfCall() {
    // Only the outermost call sends: a callback's nested call adds to the same batch.
    if (depth == 0) SendQueued();
    Compact();
}

std::uint32_t Server::NextTimeoutMs() const {
    std::uint32_t due = Protocol::NOTHING_DUE;
    for (const auto& connection : connections) {
        if (connection->removed) continue;
        due = std::min(due, connection->peer->MsUntilDue());
        if (due == 0) break;
    }
    return due;
}

bool Server::Wait(std::uint32_t maxMs) {
    SendQueued();
    return Extensions::WaitReadable(socket, std::min(maxMs, NextTimeoutMs()));
}

void Server::FlushSends() {
    if (depth == 0) SendQueued();
}

}  // namespace Corvane::Udp
