#include <corvane/udp/Peer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <string>

#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Scratch.h>

namespace Corvane::Udp {

Peer::Peer(const Setting& requested, std::int32_t cookie, AuthorityCallback onAuthority,
           DisconnectedCallback onDisconnected, SendCallback onSend, ReceiveCallback onReceive, Clock clockSource)
    : OnAuthority(std::move(onAuthority)),
      OnDisconnected(std::move(onDisconnected)),
      OnSend(std::move(onSend)),
      OnReceive(std::move(onReceive)),
      protocol(
          0, [this](const std::uint8_t* message, int length) { OutputReliable(message, length); }, false),
      clock(std::move(clockSource)),
      cookie(cookie) {
    // Servers and clients hand in validated settings already; a peer used alone is checked here.
    const Setting setting = requested.Validated();
    timeout = setting.timeout;
    lowLatency = setting.lowLatency;
    protocol.SetNoDelay(setting.noDelay ? 1 : 0, setting.interval, setting.resend, setting.congestion);
    protocol.SetWindowSize(setting.sendPacketSize, setting.receivePacketSize);
    // The limit is on application bytes; the segment also carries the message's header byte.
    protocol.SetRedundancy(setting.redundant, static_cast<std::uint32_t>(setting.redundantSizeLimit) + 1,
                           static_cast<std::uint32_t>(setting.redundantDelayMs),
                           static_cast<std::uint32_t>(setting.redundantCopies));
    protocol.SetTransferUnit(static_cast<std::uint32_t>(std::max(setting.maxTransferUnit - Helper::METADATA_BYTES, 0)));
    reliableSize = Helper::ReliableSize(setting.maxTransferUnit, setting.receivePacketSize);
    unreliableSize = Helper::UnreliableSize(setting.maxTransferUnit);
    // Everything starts small and grows on first need: a pending or idle session stays cheap.
    protocol.Trim();
    startMs = clock ? 0 : Helper::SteadyMs();
    // A given clock may start anywhere: silence and pings count from the peer's creation.
    lastReceiveTime = lastPingTime = lastBusyTime = Now();
}

void Peer::MarkBusy() {
    lastBusyTime = Now();
    quiet = false;
}

void Peer::Trim() {
    protocol.Trim();
    std::vector<std::uint8_t>().swap(messageBuffer);
}

std::size_t Peer::MemoryBytes() const { return sizeof(Peer) + messageBuffer.capacity() + protocol.MemoryBytes(); }

std::uint32_t Peer::MsUntilDue() const {
    if (state == State::Disconnected) return Protocol::NOTHING_DUE;
    const std::uint32_t now = Now();
    // What is already due (or overdue) counts as 0; differences of the 32-bit clock as elsewhere.
    auto until = [now](std::uint32_t at) {
        const std::int32_t left = static_cast<std::int32_t>(at - now);
        return left > 0 ? static_cast<std::uint32_t>(left) : 0u;
    };
    std::uint32_t due = std::min(until(lastReceiveTime + static_cast<std::uint32_t>(timeout)),
                                 until(lastPingTime + Helper::PING_INTERVAL_MS));
    if (!quiet) due = std::min(due, until(lastBusyTime + TRIM_AFTER_QUIET_MS));
    if (lowLatency && protocol.HasUrgentOutput()) return 0;
    return std::min(due, protocol.MsUntilFlush(now));
}

std::uint32_t Peer::Now() const {
    if (clock) return static_cast<std::uint32_t>(clock());
    // Subtracted in 64 bits and then narrowed. The result wraps after about 49.7 days, so times
    // are compared by their difference.
    return static_cast<std::uint32_t>(Helper::SteadyMs() - startMs);
}

std::uint32_t Peer::GetReceiveCookie() const {
    std::uint32_t value = 0;
    (void)Helper::Decode32U(ByteSegment(receiveCookie), 0, value);  // our own four bytes
    return value;
}

std::size_t Peer::BufferBytes() const { return messageBuffer.capacity() + protocol.buffer.capacity(); }

void Peer::Send(ByteSegment segment, Channel channel) {
    // The receiving side ends the session on a Message without data, so an empty one is refused
    // here. Pings and goodbyes are empty too, but they go straight to SendReliable.
    if (segment.empty()) {
        LogLine::Error("P2P尝试发送空消息。");
        Disconnect(DisconnectReason::Refused);
        return;
    }
    MarkBusy();
    if (channel == Channel::Unreliable) {
        SendUnreliable(segment);
    } else if (channel == Channel::Reliable) {
        SendReliable(Header::Message, segment);
    }
}

void Peer::SendReliable(Header header, ByteSegment segment) {
    const auto count = static_cast<std::int64_t>(segment.size());
    // An oversized message is logged and dropped while the session goes on.
    if (count > reliableSize) {
        LogLine::Error("P2P发送可靠消息失败。消息大小：" + std::to_string(count));
        return;
    }
    const int result = protocol.Send(static_cast<std::uint8_t>(header), segment.data(), static_cast<int>(count));
    if (result < 0) {
        LogLine::Error("P2P发送可靠消息失败。消息大小：" + std::to_string(count) + "。消息类型：" +
                       std::to_string(result));
    }
}

void Peer::OutputReliable(const std::uint8_t* message, int length) {
    const std::size_t total = static_cast<std::size_t>(length) + Helper::METADATA_BYTES;
    ScratchLease raw(total);
    raw.Data()[0] = static_cast<std::uint8_t>(Channel::Reliable);
    std::memcpy(raw.Data() + 1, receiveCookie, 4);
    std::memcpy(raw.Data() + Helper::METADATA_BYTES, message, static_cast<std::size_t>(length));
    if (OnSend) OnSend(ByteSegment(raw.Data(), total));
}

void Peer::SendUnreliable(ByteSegment segment) {
    if (static_cast<std::int64_t>(segment.size()) > unreliableSize) {
        LogLine::Error("P2P发送不可靠消息失败。消息大小：" + std::to_string(segment.size()));
        return;
    }
    const std::size_t total = segment.size() + Helper::METADATA_BYTES;
    ScratchLease raw(total);
    raw.Data()[0] = static_cast<std::uint8_t>(Channel::Unreliable);
    std::memcpy(raw.Data() + 1, receiveCookie, 4);
    if (!segment.empty()) std::memcpy(raw.Data() + Helper::METADATA_BYTES, segment.data(), segment.size());
    if (OnSend) OnSend(ByteSegment(raw.Data(), total));
}

bool Peer::TryReceive(Header& header, ByteSegment& segment) {
    const int size = protocol.PeekSize();
    if (size <= 0) return false;
    const std::int64_t limit = static_cast<std::int64_t>(reliableSize) + 1;
    if (size > limit) {
        LogLine::Error("P2P消息长度不能超过" + std::to_string(limit) + "。消息大小：" + std::to_string(size));
        Disconnect(DisconnectReason::Refused);
        return false;
    }
    // Pings, goodbyes and handshakes fit the peer's own few bytes: an idle session allocates
    // nothing to receive them.
    std::uint8_t* target = smallMessage;
    if (static_cast<std::size_t>(size) > sizeof(smallMessage)) {
        if (messageBuffer.size() < static_cast<std::size_t>(size)) {
            const std::size_t grown = std::max<std::size_t>(static_cast<std::size_t>(size), messageBuffer.size() * 2);
            messageBuffer.resize(std::min<std::size_t>(grown, static_cast<std::size_t>(limit)));
        }
        target = messageBuffer.data();
    }
    const int result = protocol.Receive(target, size);
    if (result < 0) {
        LogLine::Error("P2P接收消息失败。消息类型：" + std::to_string(result));
        Disconnect(DisconnectReason::Refused);
        return false;
    }
    header = static_cast<Header>(target[0]);
    segment = ByteSegment(target + 1, static_cast<std::size_t>(result - 1));
    lastReceiveTime = Now();
    return true;
}

void Peer::Handshake() {
    if (LogAllowed(Notice::Handshake)) LogLine::Info("P2P发送握手请求。签名缓存：" + std::to_string(cookie));
    std::uint8_t bytes[4];
    Helper::Encode32U(bytes, 0, static_cast<std::uint32_t>(cookie));
    SendReliable(Header::Handshake, ByteSegment(bytes, 4));
}

void Peer::AcceptHandshake(std::uint32_t otherCookie) {
    Helper::Encode32U(receiveCookie, 0, otherCookie);
    protocol.Resume(1, 1);
    // Acknowledgements of our answer echo its timestamp, taken from the same clock: start the
    // protocol's clock now so that the first of them is a true round-trip sample.
    protocol.Update(Now());
    lastReceiveTime = lastPingTime = Now();
    state = State::Authority;
}

void Peer::Disconnect(DisconnectReason reason) {
    if (state == State::Disconnected) return;
    // Set before the callback so that OnDisconnected can read it. The first reason stays, because
    // later calls return above.
    disconnectReason = reason;
    try {
        SendReliable(Header::Disconnect, ByteSegment());
        // Sent at once, since AfterUpdate does nothing for a disconnected peer.
        protocol.Flush();
    } catch (...) {
        // The notice is best effort: the session ends either way.
    }
    LogLine::Info("P2P断开连接。");
    // Changed before the callback, so a Disconnect called from inside it returns immediately.
    state = State::Disconnected;
    if (OnDisconnected) OnDisconnected();
}

void Peer::Input(ByteSegment datagram) {
    // Metadata and at least one byte of content, or nothing to do.
    std::uint8_t channel = 0;
    std::uint32_t cookieField = 0;
    if (datagram.size() <= static_cast<std::size_t>(Helper::METADATA_BYTES) ||
        !Helper::DecodeMetadata(datagram, channel, cookieField)) {
        return;
    }
    if (state == State::Authority && cookieField != static_cast<std::uint32_t>(cookie)) {
        if (!LogAllowed(Notice::WrongCookie)) return;
        LogLine::Warn("P2P丢弃了无效的签名缓存。旧：" + std::to_string(cookie) + " 新：" + std::to_string(cookieField));
        return;
    }
    const ByteSegment content = datagram.subspan(Helper::METADATA_BYTES);
    if (channel == static_cast<std::uint8_t>(Channel::Unreliable)) {
        if (state != State::Authority) return;
        // The receiver runs here rather than in EarlyUpdate; what it throws ends the session the same way.
        MarkBusy();
        try {
            if (OnReceive) OnReceive(content, Channel::Unreliable);
        } catch (...) {
            LogLine::Error("P2P发生异常，断开连接。\n" + Helper::ExceptionText() + ".");
            Disconnect(DisconnectReason::Refused);
            return;
        }
        lastReceiveTime = Now();
    } else if (channel == static_cast<std::uint8_t>(Channel::Reliable)) {
        const int result = protocol.Input(content);
        if (result != 0 && LogAllowed(Notice::Refused)) {
            LogLine::Warn("P2P输入消息失败。错误代码：" + std::to_string(result) + "。消息大小：" +
                          std::to_string(static_cast<std::int64_t>(content.size()) - 1));
        }
    }
}

void Peer::OnEarlyUpdate(std::uint32_t now) {
    // Differences of the 32-bit clock, so that both checks hold across its wrap-around.
    if (static_cast<std::int32_t>(now - lastReceiveTime) >= timeout) {
        LogLine::Error("在 " + std::to_string(timeout) + "ms 内没有收到任何消息后的连接超时！");
        Disconnect(DisconnectReason::Timeout);
    }
    if (protocol.state == -1) {
        LogLine::Error("消息被重传了 " + std::to_string(protocol.deadLink) + " 次而没有得到确认！");
        Disconnect(DisconnectReason::DeadLink);
    }
    if (static_cast<std::int32_t>(now - lastPingTime) >= static_cast<std::int32_t>(Helper::PING_INTERVAL_MS)) {
        SendReliable(Header::Ping, ByteSegment());
        lastPingTime = now;
    }
    if (protocol.GetBufferQueueCount() >= Helper::QUEUE_DISCONNECT_SEGMENTS) {
        LogLine::Error("断开连接，因为它处理数据的速度不够快！");
        protocol.ClearSendQueue();
        Disconnect(DisconnectReason::QueueFull);
    }
}

void Peer::EarlyUpdateConnected(std::uint32_t now) {
    OnEarlyUpdate(now);
    // A session that ended in the checks above must not come back to life through a handshake.
    if (state != State::Connected) return;
    Header header{};
    ByteSegment data;
    if (!TryReceive(header, data)) return;
    if (header == Header::Handshake) {
        std::uint32_t otherCookie = 0;
        if (Helper::DecodeHandshake(data, otherCookie)) {
            Helper::Encode32U(receiveCookie, 0, otherCookie);
            if (LogAllowed(Notice::Handshake)) {
                LogLine::Info("接收到握手消息。签名缓存：" + std::to_string(GetReceiveCookie()));
            }
            state = State::Authority;
            if (OnAuthority) OnAuthority();
        } else {
            LogLine::Error("收到无效的握手消息。消息类型：" + HeaderName(header));
            Disconnect(DisconnectReason::Refused);
        }
    } else if (header == Header::Disconnect) {
        Disconnect(DisconnectReason::Goodbye);
    }
}

void Peer::EarlyUpdateAuthority(std::uint32_t now) {
    OnEarlyUpdate(now);
    Header header{};
    ByteSegment data;
    // Drains all waiting messages, and goes on after a disconnect inside the loop. If OnReceive
    // throws, the exception leaves the loop and EarlyUpdate ends the session.
    while (TryReceive(header, data)) {
        switch (header) {
            case Header::Message:
                if (data.empty()) {
                    LogLine::Error("通过身份验证时收到空数据消息。");
                    Disconnect(DisconnectReason::Refused);
                } else if (state == State::Authority) {
                    MarkBusy();
                    // Once disconnected the remaining messages are consumed but not delivered.
                    if (OnReceive) OnReceive(data, Channel::Reliable);
                }
                break;
            case Header::Disconnect:
                LogLine::Info("接收到断开连接的消息。");
                Disconnect(DisconnectReason::Goodbye);
                break;
            case Header::Handshake:
                LogLine::Warn("身份验证时收到无效的消息。消息类型：" + HeaderName(header));
                Disconnect(DisconnectReason::Refused);
                break;
            // Pings end here: TryReceive has already reset the silence timer, which is all they
            // are for. Unknown headers are ignored as well.
            default:
                break;
        }
    }
}

void Peer::EarlyUpdate() {
    const std::uint32_t now = Now();
    try {
        if (state == State::Authority) {
            EarlyUpdateAuthority(now);
        } else if (state == State::Connected) {
            EarlyUpdateConnected(now);
        }
    } catch (...) {
        LogLine::Error("P2P发生异常，断开连接。\n" + Helper::ExceptionText() + ".");
        Disconnect(DisconnectReason::Refused);
    }
}

void Peer::AfterUpdate() {
    if (state == State::Disconnected) return;
    const std::uint32_t now = Now();
    try {
        protocol.Update(now);
        // Low-latency mode: what this step sent (and the acknowledgements of what it received)
        // leaves now, in as few datagrams as the interval flush would use, instead of waiting for it.
        if (lowLatency && protocol.HasUrgentOutput()) protocol.Flush();
        // A quiet session gives back what its last ping or acknowledgement grew, every time.
        if (quiet || now - lastBusyTime >= TRIM_AFTER_QUIET_MS) {
            quiet = true;
            Trim();
        }
    } catch (...) {
        LogLine::Error("P2P发生异常，断开连接。\n" + Helper::ExceptionText() + ".");
        Disconnect(DisconnectReason::Refused);
    }
}

}  // namespace Corvane::Udp
