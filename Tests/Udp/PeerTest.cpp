/*
 * Runs two peers against each other over simulated links and checks the session rules: handshake,
 * cookies, size limits, timeouts, error disconnects and memory use. PeerPair owns both ends, both
 * links and the one fake clock. A typical test calls Connect, acts on a peer, then steps Frame,
 * which moves the clock, delivers due datagrams and updates both peers; outcomes are read from the
 * Side counters, the received lists and the captured log. Tests declare the LogCapture before the
 * pair, so the pair is destroyed first and the hooks outlive both peers.
 */
#include <corvane/udp/Peer.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LogCapture.h"
#include "LossyLink.h"
#include <corvane/udp/Helper.h>

namespace Corvane::Udp {
namespace {

using Testing::LogCapture;
using Testing::LossyLink;

struct Received {
    std::vector<std::uint8_t> bytes;
    Channel channel;
};

// One side of a peer pair with counters for its callbacks.
struct Side {
    std::unique_ptr<Peer> peer;
    int authority = 0;
    int disconnected = 0;
    std::vector<Received> received;
};

// A client peer (cookie 0) and a server peer joined by lossy links, with one fake clock. The
// server answers the handshake from its authority callback, as the UDP server does.
struct PeerPair {
    // `start`: the fake clock's value when the peers are created.
    explicit PeerPair(LossyLink::Config config = {}, Setting setting = {}, std::uint64_t start = 0)
        : now(start), toServer(config), toClient([config] {
              auto reverse = config;
              // The reverse link gets its own seed, 1000 higher (9 becomes 1009), so the two
              // directions don't run from the same seed.
              reverse.seed = config.seed + 1000;
              return reverse;
          }()) {
        // Reads now at call time, so a step in Frame is seen by both peers at once. This lambda
        // and the callbacks below capture this, so a pair must stay at the address where it was
        // built.
        auto clock = [this] { return now; };
        client.peer = std::make_unique<Peer>(
            setting, 0, [this] { ++client.authority; }, [this] { ++client.disconnected; },
            [this](ByteSegment d) { toServer.Send(d.data(), d.size(), now); },
            [this](ByteSegment m, Channel c) {
                // Copies the bytes, so a test can compare them long after the callback has
                // returned.
                client.received.push_back({{m.begin(), m.end()}, c});
            },
            clock);
        server.peer = std::make_unique<Peer>(
            setting, serverCookie,
            [this] {
                ++server.authority;
                // This answer brings the server's cookie to the client; without it Connect would
                // run out of frames and return false.
                server.peer->Handshake();
            },
            [this] { ++server.disconnected; }, [this](ByteSegment d) { toClient.Send(d.data(), d.size(), now); },
            [this](ByteSegment m, Channel c) {
                server.received.push_back({{m.begin(), m.end()}, c});
            },
            clock);
    }

    // Time moves first, so delivery and updates in one frame share a clock value. Both peers take
    // in their datagrams before either is updated, and since each link is delivered just once per
    // frame, whatever the updates send waits for a later call. At the default 10 ms, 100 frames
    // make one second.
    void Frame(std::uint64_t ms = 10) {
        now += ms;
        toServer.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { server.peer->Input(ByteSegment(d, n)); });
        toClient.Deliver(now, [this](const std::uint8_t* d, std::size_t n) { client.peer->Input(ByteSegment(d, n)); });
        server.peer->EarlyUpdate();
        client.peer->EarlyUpdate();
        server.peer->AfterUpdate();
        client.peer->AfterUpdate();
    }

    // The client alone opens the handshake. 500 frames give it 5 s of fake time; a link with heavy
    // loss may need more for retransmissions. Returns false if the peers haven't both reached
    // Authority by then.
    bool Connect(int frames = 500) {
        client.peer->Handshake();
        for (int i = 0; i < frames; ++i) {
            Frame();
            if (client.peer->GetState() == State::Authority && server.peer->GetState() == State::Authority) return true;
        }
        return false;
    }

    static constexpr std::int32_t serverCookie = 0x1234567;
    std::uint64_t now = 0;
    LossyLink toServer;
    LossyLink toClient;
    // The sides come after the clock and the links, so they are destroyed first and the peers
    // still have live links to send on during teardown.
    Side client;
    Side server;
};

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed = 3) {
    std::vector<std::uint8_t> bytes(size);
    // Steps of 13 modulo 256: Bytes(3) is 3, 16, 29. As 13 is odd, the pattern repeats only after
    // 256 bytes, so swapped or shifted fragments show up in a comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// A raw datagram as a peer would send it: channel, cookie, content.
std::vector<std::uint8_t> RawDatagram(Channel channel, std::uint32_t cookie, const std::vector<std::uint8_t>& content) {
    // One byte of channel and four of cookie come first, so the content starts at offset 5.
    std::vector<std::uint8_t> datagram(5 + content.size());
    datagram[0] = static_cast<std::uint8_t>(channel);
    Helper::Encode32U(datagram.data(), 1, cookie);
    std::copy(content.begin(), content.end(), datagram.begin() + 5);
    return datagram;
}

TEST(PeerTest, SizesFromTheDefaults) {
    EXPECT_EQ(Helper::UnreliableSize(1200), 1195);
    // 1200 less the 5 bytes of channel and cookie leaves 1195, and 24 more for the segment header
    // leave 1171. A window of 4096 counts as 255 here, one segment is held back and one byte comes
    // off the total: 1171 * 254 - 1 = 297433. A window of 128 is below that cap and gives 127
    // segments.
    EXPECT_EQ(Helper::ReliableSize(1200, 4096), 297433);
    EXPECT_EQ(Helper::ReliableSize(1200, 128), 1171 * 127 - 1);
    for (int i = 0; i < 100; ++i) EXPECT_GE(Helper::GenerateCookie(), 0);
}

TEST(PeerTest, HandshakeExchangesCookies) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    EXPECT_EQ(pair.client.authority, 1);
    EXPECT_EQ(pair.server.authority, 1);
    // Each side ends up with the cookie the other was built with: the client learns 0x1234567, the
    // server learns 0.
    EXPECT_EQ(pair.client.peer->GetReceiveCookie(), static_cast<std::uint32_t>(PeerPair::serverCookie));
    EXPECT_EQ(pair.server.peer->GetReceiveCookie(), 0u);
    // Both peers log into the same capture. The cookie in the text singles out one side's line:
    // the client sends with 0 and receives the server's value.
    EXPECT_EQ(LogCapture::Count(log.info, "P2P发送握手请求。签名缓存：0"), 1);
    EXPECT_EQ(LogCapture::Count(log.info, "接收到握手消息。签名缓存：" + std::to_string(PeerPair::serverCookie)), 1);
    EXPECT_TRUE(log.error.empty());
}

TEST(PeerTest, ReliableAndUnreliableTrafficAfterHandshake) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    const auto reliable = Bytes(5000);
    const auto unreliable = Bytes(1195);
    pair.client.peer->Send(reliable, Channel::Reliable);
    pair.client.peer->Send(unreliable, Channel::Unreliable);
    pair.server.peer->Send(Bytes(1), Channel::Reliable);
    for (int i = 0; i < 20; ++i) pair.Frame();
    ASSERT_EQ(pair.server.received.size(), 2u);
    // Sent second but received first: the channels keep no order between each other. The
    // unreliable message fits one datagram, while 5000 bytes need five segments of at most 1171.
    EXPECT_EQ(pair.server.received[0].channel, Channel::Unreliable);
    EXPECT_EQ(pair.server.received[0].bytes, unreliable);
    EXPECT_EQ(pair.server.received[1].channel, Channel::Reliable);
    EXPECT_EQ(pair.server.received[1].bytes, reliable);
    ASSERT_EQ(pair.client.received.size(), 1u);
    EXPECT_EQ(pair.client.received[0].bytes, Bytes(1));
}

TEST(PeerTest, SizeLimits) {
    LogCapture log;
    PeerPair pair({0.05, 0.02, 10, 10, 9});
    ASSERT_TRUE(pair.Connect());
    const auto largest = Bytes(297433);
    pair.client.peer->Send(largest, Channel::Reliable);
    // One byte over the limit is refused, and the error names the size the caller passed. The two
    // sends that sit exactly on their limits must log nothing, hence the total of two errors
    // below.
    pair.client.peer->Send(Bytes(297434), Channel::Reliable);
    pair.client.peer->Send(Bytes(1195), Channel::Unreliable);
    pair.client.peer->Send(Bytes(1196), Channel::Unreliable);
    EXPECT_EQ(LogCapture::Count(log.error, "P2P发送可靠消息失败。消息大小：297434"), 1);
    EXPECT_EQ(LogCapture::Count(log.error, "P2P发送不可靠消息失败。消息大小：1196"), 1);
    EXPECT_EQ(log.error.size(), 2u);
    for (int i = 0; i < 300; ++i) pair.Frame();
    bool gotLargest = false;
    // The unreliable 1195 bytes may be lost on this link, so the loop demands just the reliable
    // message, at whatever position it arrived.
    for (const auto& message : pair.server.received) {
        if (message.channel == Channel::Reliable) {
            EXPECT_EQ(message.bytes, largest);
            gotLargest = true;
        }
    }
    EXPECT_TRUE(gotLargest);
    EXPECT_EQ(pair.client.peer->GetState(), State::Authority);  // refusals keep the connection
}

TEST(PeerTest, WrongCookieIsDroppedWithWarning) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    // Goes straight into Input, past the link. The server checks against its own cookie, the one
    // the client learned in the handshake, and names both values in the warning.
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, 999, {42}));
    EXPECT_TRUE(pair.server.received.empty());
    EXPECT_EQ(LogCapture::Count(log.warn,
                                "P2P丢弃了无效的签名缓存。旧：" + std::to_string(PeerPair::serverCookie) + " 新：999"),
              1);
    // The same byte with the right cookie still gets through, so a stray datagram neither ends nor
    // blocks the session.
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, PeerPair::serverCookie, {42}));
    ASSERT_EQ(pair.server.received.size(), 1u);
    EXPECT_EQ(pair.server.received[0].bytes, std::vector<std::uint8_t>{42});
    EXPECT_EQ(pair.server.peer->GetState(), State::Authority);
}

TEST(PeerTest, ShortDatagramsAndEarlyUnreliableAreIgnored) {
    LogCapture log;
    PeerPair pair;
    // Before the handshake, unreliable data is dropped silently.
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, 0, {1}));
    ASSERT_TRUE(pair.Connect());
    // Channel and cookie alone make up these 5 bytes, so there is no content to deliver. One
    // content byte, as in the next datagram, is the smallest that yields a message.
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, PeerPair::serverCookie, {}));   // 5 bytes
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, PeerPair::serverCookie, {7}));  // 6 bytes
    ASSERT_EQ(pair.server.received.size(), 1u);
    EXPECT_EQ(pair.server.received[0].bytes, std::vector<std::uint8_t>{7});
    // Covers the first datagram too: it carried cookie 0 instead of the server's, yet before the
    // handshake that draws no warning.
    EXPECT_TRUE(log.warn.empty());
    EXPECT_TRUE(log.error.empty());
}

TEST(PeerTest, MessagesBeforeTheHandshakeAreConsumedAndDropped) {
    LogCapture log;
    PeerPair pair;
    // SendReliable takes the header directly, which lets the test send a message type that is out
    // of turn for the state.
    pair.client.peer->SendReliable(Header::Ping, {});
    pair.client.peer->SendReliable(Header::Message, Bytes(3));
    for (int i = 0; i < 5; ++i) pair.Frame();
    EXPECT_EQ(pair.server.peer->GetState(), State::Connected);
    EXPECT_TRUE(pair.server.received.empty());
    ASSERT_TRUE(pair.Connect());
    for (int i = 0; i < 5; ++i) pair.Frame();
    // Had the early message merely been left waiting, it would surface now that the server has
    // reached Authority.
    EXPECT_TRUE(pair.server.received.empty());
}

TEST(PeerTest, InvalidHandshakeLengthsDisconnect) {
    // One byte short of and one byte over the 4 bytes of a 32-bit cookie. Log and pair are rebuilt
    // for each length, because the disconnect ends the session and the counts must start at zero.
    for (std::size_t length : {3u, 5u}) {
        SCOPED_TRACE(length);
        LogCapture log;
        PeerPair pair;
        pair.client.peer->SendReliable(Header::Handshake, Bytes(length));
        for (int i = 0; i < 5; ++i) pair.Frame();
        EXPECT_EQ(pair.server.peer->GetState(), State::Disconnected);
        EXPECT_EQ(pair.server.disconnected, 1);
        // The length is refused before the authority callback runs, so the server doesn't answer
        // with its cookie.
        EXPECT_EQ(pair.server.authority, 0);
        EXPECT_EQ(LogCapture::Count(log.error, "收到无效的握手消息。消息类型：Handshake"), 1);
        EXPECT_EQ(pair.server.peer->GetDisconnectReason(), DisconnectReason::Refused);
    }
}

TEST(PeerTest, SecondHandshakeAfterAuthenticationDisconnects) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    // The server is already in Authority, where a handshake counts as an invalid message and ends
    // the session.
    pair.client.peer->Handshake();
    for (int i = 0; i < 5; ++i) pair.Frame();
    EXPECT_EQ(LogCapture::Count(log.warn, "身份验证时收到无效的消息。消息类型：Handshake"), 1);
    EXPECT_EQ(pair.server.peer->GetState(), State::Disconnected);
    EXPECT_EQ(pair.server.disconnected, 1);
    // The server's notice ends the client too.
    for (int i = 0; i < 5; ++i) pair.Frame();
    EXPECT_EQ(pair.client.disconnected, 1);
    EXPECT_EQ(LogCapture::Count(log.info, "接收到断开连接的消息。"), 1);
}

TEST(PeerTest, PingsKeepALiveLinkAndSilenceTimesOut) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    for (int i = 0; i < 3000; ++i) pair.Frame();  // 30 s with only pings
    EXPECT_EQ(pair.client.peer->GetState(), State::Authority);
    EXPECT_EQ(pair.server.peer->GetState(), State::Authority);

    pair.toServer.cut = true;
    pair.toClient.cut = true;
    const std::uint64_t cutAt = pair.now;
    while (pair.server.disconnected == 0 && pair.now < cutAt + 20000) pair.Frame();
    // The 10000 ms run from the last datagram received, not from the cut. With about one ping a
    // second, that can lie up to a second earlier, so the timeout may come from 9000 ms after the
    // cut.
    EXPECT_GE(pair.now, cutAt + 10000 - 1000);
    EXPECT_LE(pair.now, cutAt + 10000 + 1000);
    EXPECT_EQ(pair.server.disconnected, 1);
    // At least one, not exactly one: both links are cut and both peers share the log, so the
    // client may have timed out as well by now.
    EXPECT_GE(LogCapture::Count(log.error, "在 10000ms 内没有收到任何消息后的连接超时！"), 1);
    EXPECT_EQ(pair.server.peer->GetDisconnectReason(), DisconnectReason::Timeout);
    // Two more seconds let the client reach its own timeout and show that neither side is notified
    // twice.
    for (int i = 0; i < 200; ++i) pair.Frame();
    EXPECT_EQ(pair.server.disconnected, 1);
    EXPECT_EQ(pair.client.disconnected, 1);
}

// The clock a peer is given may start anywhere and its 32-bit value wraps around (after 49.7
// days): a session created just before the wrap keeps pinging across it and still times out
// once the link goes quiet.
TEST(PeerTest, KeepAliveAndTimeoutAcrossTheClockWrap) {
    LogCapture log;
    // Starts 3 s before the 32-bit wrap, so the 10 s below cross it. The test's own now has 64
    // bits and keeps rising, which keeps the cutAt arithmetic valid.
    PeerPair pair({}, {}, (std::uint64_t{1} << 32) - 3000);
    ASSERT_TRUE(pair.Connect());
    for (int i = 0; i < 1000; ++i) pair.Frame();  // 10 s with only pings, across the wrap
    EXPECT_EQ(pair.client.peer->GetState(), State::Authority);
    EXPECT_EQ(pair.server.peer->GetState(), State::Authority);
    // 500 frames are 5 s. Depending on where the ping interval stands at the start, four full
    // intervals are certain, hence the + 4.
    const std::uint64_t pingsBefore = pair.server.peer->GetProtocol().sentSegments;
    for (int i = 0; i < 500; ++i) pair.Frame();
    EXPECT_GE(pair.server.peer->GetProtocol().sentSegments, pingsBefore + 4);  // a ping a second

    pair.toServer.cut = true;
    pair.toClient.cut = true;
    const std::uint64_t cutAt = pair.now;
    while (pair.server.disconnected == 0 && pair.now < cutAt + 20000) pair.Frame();
    EXPECT_EQ(pair.server.disconnected, 1);
    EXPECT_LE(pair.now, cutAt + 10000 + 1000);
    EXPECT_EQ(pair.server.peer->GetDisconnectReason(), DisconnectReason::Timeout);
}

TEST(PeerTest, DeadLinkDisconnects) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    // Only the server's datagrams get through: the client hears pings but is never acknowledged.
    pair.toServer.cut = true;
    // Lowered on the live protocol before the send, so the limit is reached within a few
    // retransmissions.
    pair.client.peer->GetProtocol().deadLink = 4;
    pair.client.peer->Send(Bytes(10), Channel::Reliable);
    // At most 5 s, well under the 10 s timeout. The server hears nothing after the cut, and a
    // timeout on its side would write to the same log and spoil the prefix count below.
    for (int i = 0; i < 500 && pair.client.disconnected == 0; ++i) pair.Frame();
    EXPECT_EQ(pair.client.disconnected, 1);
    EXPECT_EQ(LogCapture::Count(log.error, "消息被重传了 4 次而没有得到确认！"), 1);
    EXPECT_EQ(pair.client.peer->GetDisconnectReason(), DisconnectReason::DeadLink);
    EXPECT_EQ(LogCapture::CountPrefix(log.error, "在 "), 0);  // not a timeout
}

TEST(PeerTest, QueueThresholdDisconnects) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    pair.toServer.cut = true;
    // No frame runs between the sends, so nothing can be acknowledged and the messages pile up.
    for (int i = 0; i < 10000; ++i) pair.client.peer->Send(Bytes(8), Channel::Reliable);
    pair.Frame();
    EXPECT_EQ(pair.client.disconnected, 1);
    EXPECT_EQ(LogCapture::Count(log.error, "断开连接，因为它处理数据的速度不够快！"), 1);
    EXPECT_EQ(pair.client.peer->GetDisconnectReason(), DisconnectReason::QueueFull);
    // The disconnect also empties the queue, so a dead session doesn't hold on to the backlog.
    EXPECT_EQ(pair.client.peer->GetProtocol().SendQueueCount(), 0);
}

TEST(PeerTest, DisconnectNotifiesOnceAndTellsTheRemote) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    pair.client.peer->Disconnect();
    pair.client.peer->Disconnect();
    EXPECT_EQ(pair.client.disconnected, 1);
    EXPECT_EQ(LogCapture::Count(log.info, "P2P断开连接。"), 1);
    // Work after the end is ignored.
    pair.client.peer->Send(Bytes(3), Channel::Reliable);
    for (int i = 0; i < 5; ++i) pair.Frame();
    EXPECT_EQ(pair.server.disconnected, 1);
    EXPECT_EQ(pair.server.peer->GetState(), State::Disconnected);
    EXPECT_EQ(pair.client.peer->GetDisconnectReason(), DisconnectReason::Local);
    // The reason depends on the side: Local for the one that called Disconnect, Goodbye for the
    // one that was told.
    EXPECT_EQ(pair.server.peer->GetDisconnectReason(), DisconnectReason::Goodbye);
    EXPECT_TRUE(pair.server.received.empty());
    // Checked again after the frames: the server's own disconnect must not come back as a second
    // notification.
    EXPECT_EQ(pair.client.disconnected, 1);
}

TEST(PeerTest, EmptySendDisconnects) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    // Unlike an oversized message, which is refused while the session goes on, an empty one ends
    // it.
    pair.client.peer->Send({}, Channel::Reliable);
    EXPECT_EQ(LogCapture::Count(log.error, "P2P尝试发送空消息。"), 1);
    EXPECT_EQ(pair.client.disconnected, 1);
}

TEST(PeerTest, ExceptionInReceiverDisconnects) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    // Replaces the callback given to the constructor, so nothing is added to received from here
    // on.
    pair.server.peer->OnReceive = [](ByteSegment, Channel) { throw std::runtime_error("boom"); };
    pair.client.peer->Send(Bytes(3), Channel::Reliable);
    for (int i = 0; i < 5; ++i) pair.Frame();
    EXPECT_EQ(LogCapture::Count(log.error, "P2P发生异常，断开连接。\nboom."), 1);
    EXPECT_EQ(pair.server.disconnected, 1);
}

TEST(PeerTest, ExceptionInUnreliableReceiverDisconnectsInsteadOfEscaping) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    pair.server.peer->OnReceive = [](ByteSegment, Channel) { throw std::runtime_error("bad"); };
    // Unreliable content is handed over inside Input itself, with no Frame needed. An exception
    // that wasn't caught there would reach whoever called Input.
    pair.server.peer->Input(RawDatagram(Channel::Unreliable, PeerPair::serverCookie, {1}));
    EXPECT_EQ(LogCapture::Count(log.error, "P2P发生异常，断开连接。\nbad."), 1);
    EXPECT_EQ(pair.server.disconnected, 1);
}

TEST(PeerTest, MalformedReliableDatagramWarns) {
    LogCapture log;
    PeerPair pair;
    // 23 bytes of content are one short of the 24-byte segment header, so not even one segment can
    // be read.
    pair.server.peer->Input(RawDatagram(Channel::Reliable, 0, Bytes(23)));
    EXPECT_EQ(LogCapture::Count(log.warn, "P2P输入消息失败。错误代码：-1。消息大小：22"), 1);
}

TEST(PeerTest, IdlePeerStaysSmallAndGrowsOnDemand) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    for (int i = 0; i < 200; ++i) pair.Frame();
    EXPECT_LT(pair.server.peer->BufferBytes(), 16u * 1024);
    pair.client.peer->Send(Bytes(200000), Channel::Reliable);
    for (int i = 0; i < 100; ++i) pair.Frame();
    ASSERT_EQ(pair.server.received.size(), 1u);
    const std::size_t grown = pair.server.peer->BufferBytes();
    EXPECT_GE(grown, 200000u);
    // Half the earlier size, so it fits the buffer that the 200000 bytes needed.
    pair.client.peer->Send(Bytes(100000), Channel::Reliable);
    for (int i = 0; i < 100; ++i) pair.Frame();
    EXPECT_EQ(pair.server.peer->BufferBytes(), grown);  // kept, not regrown
}

TEST(PeerTest, LossyLinkDeliversEveryReliableMessageOnceInOrder) {
    LogCapture log;
    PeerPair pair({0.30, 0.10, 15, 30, 77});
    // With 30 % loss each way the handshake itself may need several retransmissions, so it gets 20
    // s instead of 5.
    ASSERT_TRUE(pair.Connect(2000));
    const int total = 300;
    // Sizes run from 1 up in steps of 37 and start over past 4000: message 108 has 3997 bytes,
    // message 109 has 34. The 1 + keeps them above zero, since an empty send would disconnect.
    for (int i = 0; i < total; ++i)
        pair.client.peer->Send(Bytes(1 + (i * 37) % 4000, static_cast<std::uint8_t>(i)), Channel::Reliable);
    for (int i = 0; i < 3000 && pair.server.received.size() < static_cast<std::size_t>(total); ++i) pair.Frame();
    ASSERT_EQ(pair.server.received.size(), static_cast<std::size_t>(total));
    // Comparing by index also covers order and duplicates: a repeated or swapped message would put
    // the wrong size or bytes at some position.
    for (int i = 0; i < total; ++i) {
        EXPECT_EQ(pair.server.received[static_cast<std::size_t>(i)].bytes,
                  Bytes(1 + (i * 37) % 4000, static_cast<std::uint8_t>(i)));
    }
    EXPECT_EQ(pair.server.disconnected, 0);
}

}  // namespace
}  // namespace Corvane::Udp

namespace Corvane::Udp {
namespace {

TEST(PeerTest, QuietPeerGivesMemoryBackAndStaysConnected) {
    LogCapture log;
    PeerPair pair;
    ASSERT_TRUE(pair.Connect());
    pair.client.peer->Send(Bytes(200000), Channel::Reliable);
    for (int i = 0; i < 100; ++i) pair.Frame();
    ASSERT_EQ(pair.server.received.size(), 1u);
    // Taken one second after the transfer began, before the long quiet stretch. The earlier buffer
    // test sends again at this point and finds the buffer kept, so release is tied to lasting
    // quiet.
    const std::size_t busy = pair.server.peer->MemoryBytes();
    // Twenty quiet seconds: pings only.
    for (int i = 0; i < 2000; ++i) pair.Frame();
    // On failure this prints the first captured error, which tells why a side dropped out.
    EXPECT_EQ(pair.server.disconnected + pair.client.disconnected, 0) << (log.error.empty() ? "" : log.error[0]);
    EXPECT_LT(pair.server.peer->MemoryBytes(), 4096u);
    EXPECT_LT(pair.server.peer->MemoryBytes(), busy / 10);
    // And it grows back on need.
    pair.server.peer->Send(Bytes(5000), Channel::Reliable);
    for (int i = 0; i < 50; ++i) pair.Frame();
    ASSERT_EQ(pair.client.received.size(), 1u);
    EXPECT_EQ(pair.client.received[0].bytes, Bytes(5000));
}

}  // namespace
}  // namespace Corvane::Udp
