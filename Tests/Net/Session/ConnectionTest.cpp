// Connections against a recording transport: per-channel batching and the size checks of a
// flush, client-RPC blocks, and the receive loop's handling of short and hostile batches.
#include <gtest/gtest.h>

#include <vector>

#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/wire/NetworkMessage.h>
#include "Tests/Net/Support/TestSupport.h"
#include "Tests/Net/Support/RecordingTransport.h"
#include "Tests/Platform/PlatformFixture.h"

using namespace Corvane::Net;

namespace {

class Connection : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        NetTest::Boot();
    }

    // The encoded size of one client RPC whose argument block holds `count` bytes.
    static std::int32_t RpcSize(std::int32_t count) {
        std::vector<std::uint8_t> arguments(static_cast<std::size_t>(count), 0xAB);
        NetworkWriter writer;
        writer.Write<ClientRpcMessage>(Rpc(arguments));
        return writer.position;
    }
    static ClientRpcMessage Rpc(const std::vector<std::uint8_t>& arguments) {
        ClientRpcMessage rpc;
        rpc.objectId = 3;
        rpc.segment = ArraySegment(std::span<const std::uint8_t>(arguments));
        return rpc;
    }
    // The count that makes an RPC exactly `size` bytes long.
    static std::int32_t CountFor(std::int32_t size) {
        std::int32_t count = size - RpcSize(0);
        while (RpcSize(count) > size) --count;
        while (RpcSize(count) < size) ++count;
        return count;
    }

    NetTest::RecordingTransport transport;
    SettingManager settings;
};

TEST_F(Connection, AFlushDropsAnOversizedBatchAndSendsTheNextOne) {
    transport.maxReliable = 100;
    transport.maxUnreliable = 120;  // batches close at 120 bytes
    NetworkClient client(5, &transport, 30, &settings);
    EXPECT_EQ(client.writerPacks[0], nullptr);
    EXPECT_EQ(client.writerPacks[1], nullptr);
    std::vector<std::uint8_t> big(150, 1), small(20, 2);
    client.Send(ArraySegment(std::span<const std::uint8_t>(big)), Channel::Reliable);
    client.Send(ArraySegment(std::span<const std::uint8_t>(small)), Channel::Reliable);
    // A channel never used has no batcher and sends nothing.
    EXPECT_EQ(client.writerPacks[1], nullptr);
    client.OnUpdate();
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].bytes.size(), 8u + 20u);
    EXPECT_EQ(transport.sent[0].clientId, 5);
    EXPECT_EQ(transport.sent[0].channel, Channel::Reliable);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0].text, "发送消息大小不能超过100。消息大小：158");
    EXPECT_TRUE(transport.disconnected.empty());  // the connection itself stays
}

TEST_F(Connection, RpcBlocksRefuseWhatCanNeverFitAndFlushWhenFull) {
    transport.maxReliable = 400;
    transport.maxUnreliable = 300;  // so that each block travels in a batch of its own
    NetworkClient client(5, &transport, 30, &settings);
    const std::int32_t limit = 400 - 14;

    std::vector<std::uint8_t> fits(static_cast<std::size_t>(CountFor(limit)), 1);
    std::vector<std::uint8_t> tooBig(static_cast<std::size_t>(CountFor(limit + 1)), 1);
    ASSERT_EQ(RpcSize(static_cast<std::int32_t>(fits.size())), limit);
    client.InvokeRpc(Rpc(tooBig), Channel::Reliable);
    EXPECT_EQ(client.reliableRpc.position, 0);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().text, "远程调用 3 消息大小不能超过 386。消息大小：387");
    client.InvokeRpc(Rpc(fits), Channel::Reliable);
    EXPECT_EQ(client.reliableRpc.position, limit);
    EXPECT_TRUE(transport.sent.empty());

    // Two that do not fit together: the first leaves as its own block, the second waits.
    NetworkClient other(6, &transport, 30, &settings);
    std::vector<std::uint8_t> half(static_cast<std::size_t>(CountFor(250)), 2);
    other.InvokeRpc(Rpc(half), Channel::Reliable);
    other.InvokeRpc(Rpc(half), Channel::Reliable);
    EXPECT_EQ(other.reliableRpc.position, 250);
    other.OnUpdate();
    // Both InvokeRpcMessages went out with the flush, one batch each.
    int batches = 0;
    for (const auto& sent : transport.sent) batches += sent.clientId == 6 ? 1 : 0;
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(other.reliableRpc.position, 0);
}

TEST_F(Connection, ReceiveHandlesTheGoodMessagesBeforeTheBadOne) {
    NetworkClient client(8, &transport, 30, &settings);
    std::vector<double> pings;
    NetworkPeer::Handlers handlers;
    handlers[NetworkMessage::Id<PingMessage>] = MessageDispatch::Register<NetworkClient, PingMessage>(
        [&](NetworkClient&, const PingMessage& ping) { pings.push_back(ping.clientTime); });
    const bool loading = false;

    // A time stamp and nothing else: accepted, nothing to dispatch.
    NetworkWriter empty;
    empty.WriteDouble(4.0);
    client.Receive(empty.ToArraySegment(), Channel::Reliable, handlers, loading);
    EXPECT_TRUE(transport.disconnected.empty());

    NetworkWriter batch;
    batch.WriteDouble(5.0);
    NetworkMessage::WriteMessage(batch, PingMessage(1.5));
    batch.WriteUShort(0x1234);  // nobody handles this id
    NetworkMessage::WriteMessage(batch, PingMessage(2.5));
    client.Receive(batch.ToArraySegment(), Channel::Reliable, handlers, loading);
    EXPECT_EQ(pings, std::vector<double>{1.5});
    EXPECT_EQ(client.remoteTime, 5.0);
    EXPECT_EQ(transport.disconnected, std::vector<std::int32_t>{8});
    EXPECT_EQ(logs.back().text, "未知的网络消息Id：4660 断开客户端：Corvane.Net.NetworkClient");
    EXPECT_EQ(client.messagesIn, 1u);

    // A dropped peer's later batches are not handled.
    NetworkWriter later;
    later.WriteDouble(6.0);
    NetworkMessage::WriteMessage(later, PingMessage(3.5));
    client.Receive(later.ToArraySegment(), Channel::Reliable, handlers, loading);
    EXPECT_EQ(pings, std::vector<double>{1.5});
}

TEST_F(Connection, MessagesWaitWhileASceneLoads) {
    NetworkServer server(&transport, 30, &settings);
    int snapshots = 0;
    NetworkPeer::Handlers handlers;
    handlers[NetworkMessage::Id<SnapshotMessage>] =
        MessageDispatch::Register<SnapshotMessage>([&](const SnapshotMessage&) { ++snapshots; });
    bool loading = true;
    NetworkWriter batch;
    batch.WriteDouble(1.0);
    NetworkMessage::WriteMessage(batch, SnapshotMessage());
    server.Receive(batch.ToArraySegment(), Channel::Unreliable, handlers, loading);
    EXPECT_EQ(snapshots, 0);
    loading = false;
    server.Receive(batch.ToArraySegment(), Channel::Unreliable, handlers, loading);
    EXPECT_EQ(snapshots, 2);  // the waiting batch first, then the new one
    // The client-side texts for a short batch.
    server.Receive(ArraySegment(std::span<const std::uint8_t>(std::vector<std::uint8_t>{1, 2})), Channel::Reliable,
                   handlers, loading);
    EXPECT_EQ(logs.back().text, "无法将读取消息合批!");
    EXPECT_EQ(transport.clientDisconnects, 1);
}

}  // namespace
