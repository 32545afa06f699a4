#include "Udp/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "Udp/Extensions.h"
#include "Udp/Header.h"
#include "Udp/Helper.h"
#include "Udp/Log.h"
#include "Udp/Protocol.h"

namespace Corvane::Udp {

namespace {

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

// What a server may send the sender of a handshake before it proved its address: three bytes
// per byte received.
constexpr std::uint64_t AMPLIFICATION = 3;

// Counts a call of ours on the stack for as long as it runs, also when a callback throws out of
// it: a server left counting would never read or compact again.
class Nested {
public:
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
      limiter({{"服务器丢弃了来自未知地址的无效数据", false},
               {"服务器丢弃了超长的数据报", true},
               {"P2P丢弃了无效的签名缓存", true},
               {"服务器连接数已满，拒绝了新的客户端", true},
               {"服务器待验证的客户端已满，拒绝了新的握手", true},
               {"待验证的客户端没有证明其地址，已被遗忘", false},
               {"P2P握手信息", false},
               {"P2P输入消息失败", true}}) {
    buffer.assign(static_cast<std::size_t>(setting.maxTransferUnit), 0);
}

Server::~Server() { StopServer(); }

std::uint64_t Server::Now() const { return clock ? clock() : Helper::SteadyMs(); }

bool Server::IsHandshakeDatagram(ByteSegment d) {
    constexpr std::size_t at = Helper::METADATA_SIZE;  // the first ARQ segment
    if (d.size() < at + Protocol::OVERHEAD + 5) return false;
    std::uint32_t cookie = 0, conversation = 0, serialNumber = 0, length = 0;
    Helper::Decode32U(d.data(), 1, cookie);
    Helper::Decode32U(d.data(), at, conversation);
    Helper::Decode32U(d.data(), at + 12, serialNumber);
    Helper::Decode32U(d.data(), at + 20, length);
    return d[0] == static_cast<std::uint8_t>(Channel::Reliable) && cookie == 0 && conversation == 0 &&
           d[at + 4] == Protocol::CMD_PUSH && d[at + 5] == 0 && serialNumber == 0 && length == 5 &&
           d[at + Protocol::OVERHEAD] == static_cast<std::uint8_t>(Header::Handshake);
}

void Server::Connect(std::uint16_t port) { Connect("", port); }

void Server::Connect(const std::string& bindAddress, std::uint16_t port) {
    if (socket >= 0) {
        LogLine::Warn("服务器已经连接！");
        return;
    }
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
        if (setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof(v6Only)) != 0 && dualStack) {
            LogLine::Warn("服务器不能设置成双模式！\n" + std::string(std::strerror(errno)));
        }
    }
    if (::bind(socket, local.Data(), local.Length()) != 0) {
        LogLine::Error("服务器启动失败！\n" + std::string(std::strerror(errno)));
        ::close(socket);
        socket = -1;
        return;
    }
    Extensions::SetBufferSize(socket, setting.sendBufferSize, setting.receiveBufferSize);
    batch.assign(BATCH * buffer.size(), 0);
    batchSenders.assign(BATCH, EndPoint());
    batchLengths.assign(BATCH, 0);
}

std::uint16_t Server::GetPort() const {
    if (socket < 0) return 0;
    EndPoint local;
    socklen_t length = EndPoint::Capacity();
    if (getsockname(socket, local.Data(), &length) != 0) return 0;
    local.SetLength(length);
    return local.Port();
}

std::size_t Server::MemoryBytes() const {
    // A hash node holds the key, the value, the cached hash and the next pointer.
    constexpr std::size_t node = 2 * sizeof(void*);
    std::size_t bytes = connections.capacity() * sizeof(std::unique_ptr<Connection>) +
                        byEndPoint.bucket_count() * sizeof(void*) + byId.bucket_count() * sizeof(void*) +
                        byEndPoint.size() * (sizeof(EndPoint) + sizeof(Connection*) + node) +
                        byId.size() * (sizeof(std::int32_t) + sizeof(Connection*) + node);
    for (const auto& connection : connections) bytes += sizeof(Connection) + connection->peer->MemoryBytes();
    return bytes;
}

std::vector<std::int32_t> Server::ConnectionIds() const {
    std::vector<std::int32_t> ids;
    for (const auto& connection : connections) {
        if (!connection->pending && !connection->removed) ids.push_back(connection->id);
    }
    return ids;
}

const Connection* Server::GetConnection(std::int32_t id) const {
    auto found = byId.find(id);
    if (found == byId.end() || found->second->pending) return nullptr;
    return found->second;
}

void Server::Disconnect(std::int32_t id, DisconnectReason reason) {
    auto found = byId.find(id);
    if (found == byId.end() || found->second->pending || found->second->removed) return;
    // A client dropped for its backlog still gets the goodbye: it goes first.
    if (reason == DisconnectReason::QueueFull) found->second->peer->GetProtocol().ClearSendQueue();
    found->second->peer->Disconnect(reason);
}

void Server::Send(std::int32_t id, ByteSegment segment, Channel channel) {
    auto found = byId.find(id);
    if (found == byId.end() || found->second->pending || found->second->removed) return;
    found->second->peer->Send(segment, channel);
}

bool Server::TryReceive(EndPoint& sender, ByteSegment& segment) {
    if (socket < 0) return false;
    std::string error;
    bool truncated = false;
    if (Extensions::ReceiveFormClient(socket, buffer, segment, sender, truncated, error)) {
        ++statistics.datagramsReceived;
        if (truncated) DroppedOversized(sender, Now());
        return true;
    }
    if (!error.empty()) LogLine::Error("服务器接收信息失败！\n" + error);
    return false;
}

void Server::DroppedOversized(const EndPoint& sender, std::uint64_t now) {
    ++statistics.oversized;
    if (limiter.Allow(LOG_OVERSIZED, now)) LogLine::Warn("服务器丢弃了来自 " + sender.ToString() + " 的超长数据报。");
}

void Server::ReceiveBatches(std::uint64_t now) {
    // A callback that calls EarlyUpdate again must not read into the batch being processed.
    if (receiving) return;
    const Nested reading(receiving);
    const std::size_t slot = buffer.size();
    std::size_t read = 0;
    const auto budget = static_cast<std::size_t>(setting.receiveBudget);
    while (socket >= 0 && read < budget) {
        const std::size_t want = std::min(BATCH, budget - read);
        std::string error;
        const std::size_t got =
            Extensions::ReceiveBatchFormClient(socket, batch, slot, std::span<EndPoint>(batchSenders.data(), want),
                                               std::span<std::size_t>(batchLengths.data(), want), error);
        if (!error.empty()) LogLine::Error("服务器接收信息失败！\n" + error);
        statistics.datagramsReceived += got;
        for (std::size_t i = 0; i < got; ++i) {
            if (batchLengths[i] == Extensions::TRUNCATED) {
                DroppedOversized(batchSenders[i], now);
            } else if (batchLengths[i] > 0) {
                Process(batchSenders[i], ByteSegment(batch.data() + i * slot, batchLengths[i]));
            }
        }
        read += got;
        if (got < want) break;
    }
}

std::int32_t Server::NewId() {
    for (;;) {
        const auto id = static_cast<std::int32_t>(NextRandom(idState));
        if (id != 0 && byId.find(id) == byId.end()) return id;
    }
}

std::unique_ptr<Peer> Server::CreatePeer(Connection& c) {
    // Zero is what a client waiting for our answer stamps: a zero cookie of ours would take any of
    // its datagrams (a spoofed, retransmitted handshake too) as proof of its address.
    std::int32_t cookie = Helper::GenerateCookie();
    if (cookie == 0) cookie = 1;
    return std::make_unique<Peer>(
        setting, cookie, [this, &c] { PeerAuthority(c); }, [this, &c] { PeerDisconnected(c); },
        [this, &c](ByteSegment datagram) { PeerSend(c, datagram); },
        [this, &c](ByteSegment message, Channel channel) {
            // A pending peer's data (smuggled behind its handshake) never reaches the runtime.
            if (!c.pending && !c.removed && OnReceive) OnReceive(c.id, message, channel);
        },
        clock);
}

void Server::Process(const EndPoint& sender, ByteSegment datagram) {
    if (datagram.size() > buffer.size()) {
        ++statistics.oversized;
        return;
    }
    const std::uint64_t now = Now();
    auto found = byEndPoint.find(sender);
    if (found != byEndPoint.end()) {
        Connection& c = *found->second;
        if (c.removed) {
            // Late datagrams of an ended session are dropped quietly; a new handshake starts anew.
            if (!IsHandshakeDatagram(datagram)) return;
            byEndPoint.erase(found);
        } else {
            if (c.pending) {
                c.bytesReceived += datagram.size();
                statistics.pendingBytesReceived += datagram.size();
            }
            if (datagram.size() < 6) return;
            std::uint32_t cookieField = 0;
            Helper::Decode32U(datagram.data(), 1, cookieField);
            if (cookieField == static_cast<std::uint32_t>(c.peer->GetCookie())) {
                c.lastReceiveMs = now;
                if (c.pending) {
                    Promote(c);
                    if (c.removed) return;
                }
                c.peer->Input(datagram);
                return;
            }
            if (!IsHandshakeDatagram(datagram)) {
                ++statistics.wrongCookie;
                // A zero cookie is a client still waiting for our answer (its pings, its
                // handshake's companions): expected, so not worth a line.
                if (cookieField != 0 && limiter.Allow(LOG_COOKIE, now)) {
                    LogLine::Warn("P2P丢弃了无效的签名缓存。旧：" + std::to_string(c.peer->GetCookie()) + " 新：" +
                                  std::to_string(cookieField));
                }
                return;
            }
            // A retransmitted handshake, or a spoofed one: the live session stays.
            if (now < c.lastReceiveMs + static_cast<std::uint64_t>(setting.replaceSilenceMs)) return;
            ++statistics.replaced;
            LogLine::Warn("客户端 " + std::to_string(c.id) + " 静默 " + std::to_string(now - c.lastReceiveMs) +
                          "ms 后从同一地址重新握手，旧会话被替换。");
            // The old session's goodbye would reach the new client's fresh protocol as stale data.
            c.muted = true;
            if (c.pending) {
                Forget(c);
            } else {
                c.peer->Disconnect(DisconnectReason::Replaced);
            }
            auto again = byEndPoint.find(sender);
            if (again != byEndPoint.end() && again->second == &c) byEndPoint.erase(again);
        }
    } else if (!IsHandshakeDatagram(datagram)) {
        ++statistics.junk;
        if (limiter.Allow(LOG_JUNK, now)) {
            LogLine::Info("服务器丢弃了来自 " + sender.ToString() + " 的无效数据。大小：" +
                          std::to_string(datagram.size()));
        }
        return;
    }
    Accept(sender, datagram, now);
}

void Server::Accept(const EndPoint& sender, ByteSegment datagram, std::uint64_t now) {
    if (established >= static_cast<std::size_t>(setting.maxConnections)) {
        ++statistics.refusedConnectionsFull;
        if (limiter.Allow(LOG_FULL, now)) {
            LogLine::Warn("服务器连接数已满（" + std::to_string(setting.maxConnections) + "），拒绝了 " +
                          sender.ToString() + " 的握手。");
        }
        return;
    }
    if (pendingCount >= static_cast<std::size_t>(setting.maxPendingPeers)) {
        ++statistics.refusedPendingFull;
        if (limiter.Allow(LOG_PENDING_FULL, now)) {
            LogLine::Warn("服务器待验证的客户端已满（" + std::to_string(setting.maxPendingPeers) + "），拒绝了 " +
                          sender.ToString() + " 的握手。");
        }
        return;
    }
    auto owned = std::make_unique<Connection>(sender);
    Connection& c = *owned;
    c.id = NewId();
    c.createdMs = now;
    c.lastReceiveMs = now;
    c.bytesReceived = datagram.size();
    statistics.pendingBytesReceived += datagram.size();
    c.peer = CreatePeer(c);
    c.peer->HandshakeLogGate = [this] { return limiter.Allow(LOG_HANDSHAKE, Now()); };
    // Wrong cookies never reach the peer here (they are sorted out above); what the ARQ layer
    // refuses can come from any connected client, once per datagram.
    c.peer->InputWarningGate = [this](Peer::InputWarning) { return limiter.Allow(LOG_INPUT, Now()); };
    connections.push_back(std::move(owned));
    byEndPoint[sender] = &c;
    byId[c.id] = &c;
    ++pendingCount;
    c.peer->Input(datagram);
    c.peer->EarlyUpdate();
    if (c.peer->GetState() != State::Authority) Forget(c);
}

void Server::Promote(Connection& c) {
    if (established >= static_cast<std::size_t>(setting.maxConnections)) {
        ++statistics.refusedConnectionsFull;
        if (limiter.Allow(LOG_FULL, Now())) {
            LogLine::Warn("服务器连接数已满（" + std::to_string(setting.maxConnections) + "），拒绝了 " +
                          c.endPoint.ToString() + "。");
        }
        Forget(c);
        return;
    }
    c.pending = false;
    --pendingCount;
    ++established;
    LogLine::Info("客户端 " + std::to_string(c.id) + " 连接到服务器。");
    if (!OnConnected) return;
    try {
        OnConnected(c.id);
    } catch (...) {
        // As an exception in a peer's own callbacks: that session ends, the server goes on.
        LogLine::Error("P2P发生异常，断开连接。\n" + Helper::ExceptionText() + ".");
        c.peer->Disconnect(DisconnectReason::Refused);
    }
}

void Server::Forget(Connection& c) {
    if (c.removed) return;
    c.removed = true;
    c.muted = true;
    anyRemoved = true;
    if (c.pending) {
        --pendingCount;
    } else {
        --established;
    }
    auto found = byEndPoint.find(c.endPoint);
    if (found != byEndPoint.end() && found->second == &c) byEndPoint.erase(found);
}

void Server::Compact() {
    if (!anyRemoved || depth > 0) return;
    anyRemoved = false;
    for (const auto& connection : connections) {
        if (!connection->removed) continue;
        auto id = byId.find(connection->id);
        if (id != byId.end() && id->second == connection.get()) byId.erase(id);
        auto at = byEndPoint.find(connection->endPoint);
        if (at != byEndPoint.end() && at->second == connection.get()) byEndPoint.erase(at);
    }
    std::erase_if(connections, [](const std::unique_ptr<Connection>& connection) { return connection->removed; });
}

void Server::Input(const EndPoint& sender, ByteSegment datagram) {
    {
        const Nested nested(depth);
        Process(sender, datagram);
    }
    Compact();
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
            // Compared without subtracting: a peer created by a callback during this loop is newer than `now`.
            if (c.pending && now >= c.createdMs + static_cast<std::uint64_t>(setting.pendingTimeoutMs)) {
                ++statistics.pendingExpired;
                if (limiter.Allow(LOG_EXPIRED, now)) {
                    LogLine::Info("待验证的客户端 " + c.endPoint.ToString() + " 在 " +
                                  std::to_string(setting.pendingTimeoutMs) + "ms 内没有证明其地址，已被遗忘。");
                }
                Forget(c);
                continue;
            }
            c.peer->EarlyUpdate();
        }
    }
    Compact();
}

void Server::AfterUpdate() {
    {
        const Nested nested(depth);
        for (std::size_t i = 0; i < connections.size(); ++i) {
            Connection& c = *connections[i];
            if (!c.removed) c.peer->AfterUpdate();
        }
    }
    Compact();
}

void Server::StopServer() {
    if (socket >= 0) ::close(socket);
    socket = -1;
}

void Server::PeerAuthority(Connection& c) {
    // The answer carrying our cookie; the session is announced once the client stamps it back.
    c.peer->Handshake();
}

void Server::PeerDisconnected(Connection& c) {
    if (c.removed) return;
    if (c.pending) {
        Forget(c);
        return;
    }
    c.removed = true;
    anyRemoved = true;
    --established;
    const DisconnectReason reason = c.peer->GetDisconnectReason();
    LogLine::Info("客户端 " + std::to_string(c.id) + " 从服务器断开。");
    LogLine::Warn("客户端 " + std::to_string(c.id) + " 断开连接，原因：" + ToString(reason));
    if (OnDisconnected) OnDisconnected(c.id, reason);
}

void Server::PeerSend(Connection& c, ByteSegment datagram) {
    if (c.muted || socket < 0) return;
    if (c.pending) {
        // Until the sender proved its address, it may be someone else's: never send it more
        // than a small multiple of what it sent.
        if (c.bytesSent + datagram.size() > AMPLIFICATION * c.bytesReceived) {
            ++statistics.amplificationDropped;
            return;
        }
        c.bytesSent += datagram.size();
        statistics.pendingBytesSent += datagram.size();
    }
    std::string error;
    Extensions::SendToClient(socket, datagram, c.endPoint, error);
    if (!error.empty()) LogLine::Error("服务器发送消息失败！\n" + error);
}

}  // namespace Corvane::Udp
