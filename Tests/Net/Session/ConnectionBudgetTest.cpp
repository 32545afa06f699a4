// What one logged-in client can do to a server over real loopback sockets: repeat its ready
// message, send more messages or RPCs than its budget, stop acknowledging what it is sent, and
// make the server log; each is bounded and costs only that client.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/SettingManager.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/SceneObject.h>
#include "Tests/Net/Support/SessionFixture.h"

using namespace Corvane::Net;
using Corvane::Bots::Bot;

namespace {

class BudgetTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ClientLog::Reset();
    }

    /// A server with one ready bot; `crates` objects spawned before it joins.
    NetworkClient& ServeOneBot(int crates = 0) {
        Build();
        network->StartServer();
        for (int i = 0; i < crates; ++i) {
            auto* go = Engine::SceneObject::Create("Crate" + std::to_string(i));
            go->AddComponent<NetworkObject>();
            network->server->Spawn(go);
        }
        network->server->OnSetReady.Add(Engine::Delegate<NetworkClient*>(this, [this](NetworkClient*) { ++readied; }));
        AddBot().Connect("127.0.0.1", ServerPort());
        EXPECT_TRUE(RunUntil([&] { return bots[0]->ready() && network->server->connections() == 1; }));
        return *network->server->clients.begin()->second;
    }

    /// `count` copies of `message` queued on the bot's connection at once (they leave together).
    template <class T>
    void Flood(const T& message, int count, Channel channel = Channel::Reliable) {
        for (int i = 0; i < count; ++i) bots[0]->connection()->Send(message, channel);
    }

    [[nodiscard]] std::size_t LinesContaining(const std::string& part) const {
        return static_cast<std::size_t>(std::count_if(
            logs.begin(), logs.end(), [&](const Line& l) { return l.text.find(part) != std::string::npos; }));
    }

    int readied = 0;
};

TEST_F(BudgetTest, ARepeatedReadyMessageChangesNothing) {
    NetworkClient& connection = ServeOneBot(10);
    ASSERT_EQ(readied, 1);
    const std::size_t players = network->server->spawns.size();
    RunFor(0.3);
    const std::uint64_t quiet = connection.messagesOut;
    RunFor(0.5);
    const std::uint64_t perHalfSecond = connection.messagesOut - quiet;

    const std::uint64_t handled = connection.messagesIn;
    const std::uint64_t before = connection.messagesOut;
    Flood(SetReadyMessage(), 50);
    ASSERT_TRUE(RunUntil([&] { return connection.messagesIn >= handled + 50; }, 5.0));
    RunFor(0.5);
    // Re-sending the spawns would have queued 50 x 10 messages; only the usual traffic went out.
    EXPECT_LE(connection.messagesOut - before, 2 * perHalfSecond + 10);
    EXPECT_EQ(readied, 1);
    EXPECT_EQ(network->server->spawns.size(), players);
    EXPECT_TRUE(connection.isReady);
    EXPECT_EQ(bots[0]->disconnects(), 0);
    // One line for the 50 repeats.
    EXPECT_EQ(ClientLog::Count(ClientLogKind::AlreadyReady), 50u);
    EXPECT_EQ(LinesContaining("sent SetReadyMessage while ready"), 1u);
}

// Budgets: the bucket holds two seconds' worth, so a flood of `sent` at once passes up to that.
struct BudgetCase {
    const char* name;
    float messagesPerSecond;
    float rpcsPerSecond;
    bool rpc;   // flood server RPCs (for an object that does not exist) instead of pings
    int sent;
    bool over;  // expect drops and the budget warning
};

class BudgetCases : public BudgetTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetCases, DropsWhatIsOverBudgetAndKeepsTheClient) {
    const BudgetCase& c = GetParam();
    NetworkClient& connection = ServeOneBot();
    SettingManager* setting = NetworkManager::Setting();
    ASSERT_NE(setting, nullptr);
    setting->messagesPerSecond = c.messagesPerSecond;
    setting->rpcsPerSecond = c.rpcsPerSecond;
    RunFor(0.1);
    const std::uint64_t before = connection.messagesIn;
    if (c.rpc) {
        ServerRpcMessage rpc;
        rpc.objectId = 999;
        Flood(rpc, c.sent);
    } else {
        Flood(PingMessage(1.0), c.sent);
    }
    RunFor(0.5);
    const std::uint64_t handled = connection.messagesIn - before;
    if (c.over) {
        const double burst = (c.rpc ? c.rpcsPerSecond : c.messagesPerSecond) * 2.0;
        EXPECT_GT(connection.budget.droppedMessages(), 0u) << c.name;
        // The burst, the refill during the half second, the bot's own snapshots and pings.
        EXPECT_LT(static_cast<double>(handled), burst + 0.5 * c.messagesPerSecond + 40) << c.name;
        EXPECT_EQ(LinesContaining("is over its budget"), 1u) << c.name;
    } else {
        EXPECT_EQ(connection.budget.droppedMessages(), 0u) << c.name;
        EXPECT_GE(handled, static_cast<std::uint64_t>(c.sent)) << c.name;
        EXPECT_EQ(LinesContaining("is over its budget"), 0u) << c.name;
    }
    if (c.rpc) {
        // Every RPC that got through named a missing object; the log has a line or two of it.
        EXPECT_LE(LinesContaining("没有找到发送 ServerRpc 的对象"), 2u) << c.name;
        EXPECT_GT(ClientLog::Count(ClientLogKind::RpcNoObject), 2u) << c.name;
    }
    EXPECT_EQ(bots[0]->disconnects(), 0) << c.name;
    EXPECT_EQ(network->server->connections(), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Budgets, BudgetCases,
                         ::testing::Values(BudgetCase{"MessagesUnder", 600, 300, false, 500, false},
                                           BudgetCase{"MessagesOver", 100, 300, false, 600, true},
                                           BudgetCase{"RpcsUnder", 600, 300, true, 400, false},
                                           BudgetCase{"RpcsOver", 600, 50, true, 400, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BudgetTest, AClientThatStaysOverBudgetIsDisconnected) {
    ServeOneBot();
    SettingManager* setting = NetworkManager::Setting();
    setting->messagesPerSecond = 50;
    setting->budgetAbuseSeconds = 1;
    ASSERT_TRUE(RunUntil(
        [&] {
            Flood(PingMessage(1.0), 20);
            return network->server->connections() == 0;
        },
        8.0));
    EXPECT_EQ(LinesContaining("stayed over its budget for 1 s: disconnected"), 1u);
    ASSERT_TRUE(RunUntil([&] { return bots[0]->disconnects() > 0; }, 5.0));
}

// A client that stops acknowledging: what the server sends it piles up in the transport's send
// queue. Past the cap it is dropped with the reason QueueFull; under the cap it stays.
class QueueCap : public BudgetTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(QueueCap, DropsAClientThatDoesNotAcknowledgeOnlyPastTheCap) {
    const std::uint32_t cap = GetParam();
    const bool over = cap < 1000u * 1000u;
    ServeOneBot();
    NetworkManager::Setting()->maxQueuedBytes = cap;
    std::string reason;
    network->server->OnDisconnect.Add(Engine::Delegate<NetworkClient*>(
        this, [&](NetworkClient*) { reason = std::string(transport->disconnectReason()); }));
    const std::int32_t id = network->server->clients.begin()->first;
    // 1 MB in 1000-byte messages while the bot's side is not driven (nothing is acknowledged).
    std::vector<std::uint8_t> payload(1000, 0xAB);
    for (int i = 0; i < 1000; ++i)
        transport->ServerSend(id, ArraySegment(std::span<const std::uint8_t>(payload)), Channel::Reliable);
    for (int i = 0; i < 20; ++i) {
        Engine::FrameLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (over) {
        EXPECT_EQ(network->server->connections(), 0u);
        EXPECT_EQ(reason, "QueueFull");
        EXPECT_EQ(LinesContaining("disconnected (QueueFull)"), 1u);
    } else {
        EXPECT_EQ(network->server->connections(), 1u);
        EXPECT_TRUE(reason.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Budgets, QueueCap, ::testing::Values(256u * 1024u, 16u * 1024u * 1024u));

}  // namespace
