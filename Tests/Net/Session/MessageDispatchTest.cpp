/*
 * Calls the handlers that MessageDispatch::Register builds directly, with a connection, a reader
 * over hand-made bytes and a channel, so no receive loop takes part. A good payload reaches the
 * callback; a throwing callback, a short payload, a missing reader or a connection of the wrong
 * type ends in an error line and a drop. Drops of a NetworkClient are read from the recording
 * transport, those of the fake peer from its own counter. The last tests cover the handler table,
 * where an id belongs to one message type, and the bytes a peer sends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkMessage.h>
#include "Tests/Net/Support/RecordingTransport.h"
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;
using NetTest::Bytes;

namespace {

// A connection that records what happens to it.
struct FakeServer : NetworkPeer {
    // The transport and settings can be null because the overrides below never reach for them.
    FakeServer() : NetworkPeer(nullptr, 30, nullptr) {}
    int disconnects = 0;
    void Send(ArraySegment, Channel) override {}
    void SendToTransport(ArraySegment, Channel) override {}
    void Disconnect() override { ++disconnects; }
};

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override { NetTest::Boot(); }

    // Encodes the payload alone, without the 16-bit id in front: the tests call a handler
    // directly, so nothing would have read the id off first.
    template <class T>
    static std::vector<std::uint8_t> Encoded(const T& message) {
        NetworkWriter writer;
        writer.Write<T>(message);
        return writer.ToArray();
    }

    // The client connection's drops reach this transport.
    NetTest::RecordingTransport transport;
    // Has to stay below transport: members are initialised in declaration order, and this
    // reference binds into that object.
    std::vector<std::int32_t>& dropped = transport.disconnected;
};

TEST_F(Dispatch, ThreeRegisterFormsDeliverTheMessage) {
    const auto payload = Encoded(PingMessage(4.5));
    NetworkClient client(42, &transport, 30, nullptr);
    double seen = 0;
    Channel seenChannel{};

    auto full = MessageDispatch::Register<NetworkClient, PingMessage>(
        [&](NetworkClient& connection, const PingMessage& message, Channel channel) {
            EXPECT_EQ(&connection, &client);
            seen = message.clientTime;
            seenChannel = channel;
        });
    // Braces matter here: with parentheses the line would declare a function with a parameter
    // named payload.
    NetworkReader reader{ArraySegment(payload)};
    full(&client, reader, Channel::Unreliable);
    EXPECT_EQ(seen, 4.5);
    EXPECT_EQ(seenChannel, Channel::Unreliable);
    EXPECT_EQ(reader.Residue(), 0);

    seen = 0;
    auto two = MessageDispatch::Register<NetworkClient, PingMessage>(
        [&](NetworkClient&, const PingMessage& message) { seen = message.clientTime; });
    reader.SetBuffer(ArraySegment(payload));
    two(&client, reader, Channel::Reliable);
    EXPECT_EQ(seen, 4.5);

    seen = 0;
    auto one = MessageDispatch::Register<PingMessage>([&](const PingMessage& message) { seen = message.clientTime; });
    reader.SetBuffer(ArraySegment(payload));
    // This callback takes no connection, so a null one does not stop the delivery.
    one(nullptr, reader, Channel::Reliable);
    EXPECT_EQ(seen, 4.5);

    // No handler: the payload is still consumed.
    auto none = MessageDispatch::Register<NetworkClient, PingMessage>(
        std::function<void(NetworkClient&, const PingMessage&, Channel)>());
    reader.SetBuffer(ArraySegment(payload));
    none(&client, reader, Channel::Reliable);
    EXPECT_EQ(reader.Residue(), 0);
    // Calling an empty std::function would throw, and a throw drops the client, so an empty list
    // shows that it was skipped.
    EXPECT_TRUE(dropped.empty());
}

TEST_F(Dispatch, AThrowingHandlerDisconnectsTheClient) {
    NetTest::LogRecorder log;
    const auto payload = Encoded(PingMessage(1));
    NetworkClient client(42, &transport, 30, nullptr);
    // Set by hand so that the check below proves the drop cleared it.
    client.isReady = true;
    auto handler = MessageDispatch::Register<NetworkClient, PingMessage>(
        [](NetworkClient&, const PingMessage&) { throw std::runtime_error("boom"); });
    NetworkReader reader{ArraySegment(payload)};
    handler(&client, reader, Channel::Reliable);
    EXPECT_EQ(dropped, std::vector<std::int32_t>{42});
    EXPECT_FALSE(client.isReady);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "断开连接。客户端：42\nboom");
    EXPECT_EQ(log.lines[0].type, Engine::LogLevel::Error);
}

TEST_F(Dispatch, ATruncatedPayloadDisconnectsAndAWrongConnectionTypeToo) {
    NetTest::LogRecorder log;
    const auto truncated = Bytes("00 00 00");  // a PingMessage needs 8 bytes
    NetworkClient client(7, &transport, 30, nullptr);
    bool called = false;
    auto handler = MessageDispatch::Register<NetworkClient, PingMessage>(
        [&](NetworkClient&, const PingMessage&) { called = true; });
    NetworkReader reader{ArraySegment(truncated)};
    handler(&client, reader, Channel::Reliable);
    EXPECT_FALSE(called);
    EXPECT_EQ(dropped, std::vector<std::int32_t>{7});
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind with position 0 is a prefix test, which leaves the rest of the reader's text open.
    EXPECT_EQ(log.lines[0].message.rfind("断开连接。客户端：7\nReadBlittable<System.Double>", 0), 0u);

    // A server-side handler fed a client-side connection: the error text alone, then the drop.
    const auto payload = Encoded(PingMessage(1));
    FakeServer server;
    reader.SetBuffer(ArraySegment(payload));
    // The payload is whole this time, so the failure can come only from the cast: FakeServer is a
    // NetworkPeer but not a NetworkClient.
    handler(&server, reader, Channel::Reliable);
    EXPECT_FALSE(called);
    EXPECT_EQ(server.disconnects, 1);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].message.rfind("Unable to cast object of type", 0), 0u);

    // Without a connection there is nobody to drop, and nothing crashes.
    reader.SetBuffer(ArraySegment(truncated));
    handler(nullptr, reader, Channel::Reliable);
    // The recorder keeps the earlier lines, so 3 means that the failure was still logged once
    // without a connection.
    EXPECT_EQ(log.lines.size(), 3u);
}

// Never registered, so it has no reader.
struct UnreadableMessage : Message {
    CORVANE_NET_MESSAGE("MyGame.Unreadable", value)
    std::uint32_t value = 0;
};

TEST_F(Dispatch, AMessageWithoutAReaderDisconnectsInsteadOfReachingTheHandlerEmpty) {
    NetTest::LogRecorder log;
    // Four bytes are enough for the uint32 field, so the drop comes from the missing reader and
    // not from a short payload.
    const auto payload = Bytes("09 00 00 00");
    NetworkClient client(5, &transport, 30, nullptr);
    bool called = false;
    auto handler = MessageDispatch::Register<NetworkClient, UnreadableMessage>(
        [&](NetworkClient&, const UnreadableMessage&) { called = true; });
    NetworkReader reader{ArraySegment(payload)};
    handler(&client, reader, Channel::Reliable);
    EXPECT_FALSE(called);
    EXPECT_EQ(dropped, std::vector<std::int32_t>{5});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "断开连接。客户端：5\n无法获取读取器。读取器类型：MyGame.Unreadable.");
}

// Two names whose 16-bit ids collide (found offline with GetHashByName).
struct Holder : Message {
    CORVANE_NET_MESSAGE("CollisionTest.Message1000")
};
struct Intruder : Message {
    CORVANE_NET_MESSAGE("CollisionTest.Message3662")
};
// Stops the build if the hash or a name changes and the ids no longer collide, since the test
// below would then exercise no collision.
static_assert(NetworkMessage::Id<Holder> == NetworkMessage::Id<Intruder>);

TEST_F(Dispatch, AHandlerUnderAnotherMessagesIdIsRefusedAndTheHolderKeepsIt) {
    NetworkGenerator::Register<Holder>();
    NetworkPeer::Handlers table;
    int holderCalls = 0, intruderCalls = 0;
    ASSERT_TRUE(MessageDispatch::Store<Holder>(table, MessageDispatch::Register<Holder>([&](const Holder&) {
        ++holderCalls;
    })));
    ASSERT_TRUE(MessageDispatch::Store<Holder>(table, MessageDispatch::Register<Holder>([&](const Holder&) {
        holderCalls += 10;  // the same type again replaces its handler
    })));
    {
        NetTest::LogRecorder log;
        EXPECT_FALSE(MessageDispatch::Store<Intruder>(
            table, MessageDispatch::Register<Intruder>([&](const Intruder&) { ++intruderCalls; })));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].message.find("CollisionTest.Message1000"), std::string::npos);
        EXPECT_NE(log.lines[0].message.find("CollisionTest.Message3662"), std::string::npos);
    }
    ASSERT_EQ(table.size(), 1u);
    NetworkReader reader{ArraySegment()};
    table.at(NetworkMessage::Id<Holder>)(nullptr, reader, Channel::Reliable);
    // 10 means the second handler ran alone; the first would give 1 and both together 11.
    EXPECT_EQ(holderCalls, 10);
    EXPECT_EQ(intruderCalls, 0);
}

TEST_F(Dispatch, PeerSendEncodesIdAndPayload) {
    struct Recorder : NetworkPeer {
        Recorder() : NetworkPeer(nullptr, 30, nullptr) {}
        std::vector<std::uint8_t> sent;
        void Send(ArraySegment segment, Channel) override { sent.assign(segment.begin(), segment.end()); }
        void SendToTransport(ArraySegment, Channel) override {}
        void Disconnect() override {}
    } peer;
    // The override in Recorder hides the base's other Send overloads, so the message form has to
    // be named through NetworkPeer. It still ends in the virtual Send, which records the bytes.
    peer.NetworkPeer::Send(DestroyMessage(3), Channel::Reliable);
    const std::uint16_t id = NetworkMessage::Id<DestroyMessage>;
    // The id goes out low byte first, then the value 3 as four bytes, also low byte first: 3, 0,
    // 0, 0.
    EXPECT_EQ(peer.sent, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(id & 0xFF),
                                                    static_cast<std::uint8_t>(id >> 8), 3, 0, 0, 0}));
}

}  // namespace
