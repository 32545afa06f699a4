// Discovery wired to the network manager over real loopback sockets: a server answers with the
// transport's address, a bot connects to what was found, stopping the server stops answering,
// and a connected client stops searching. Requests go to the loopback broadcast address only.
#include <corvane/net/managers/DiscoverySocket.h>
#include <corvane/net/managers/NetworkDiscovery.h>
#include <corvane/platform/Reflection/ObjectRef.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include "Tests/Net/Support/SessionFixture.h"
#include "Tests/Net/Support/TestSupport.h"

namespace {

using Corvane::Net::NetworkDiscovery;

// Each test starts with a network manager that already carries a discovery component, with the
// game and discovery traffic on separate free loopback ports. A second discovery component, made
// by Searcher(), plays the looking side and appends each response to found, which the tests poll
// while frames run. Both sides must share lanPort, or requests never reach the server. The later
// tests need no such setup: one fills a bare component from JSON, the other builds its own
// manager.
class DiscoverySessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        lanPort = NetTest::FreeLoopbackPort();
        gamePort = NetTest::FreeLoopbackPort();
        network = Corvane::Net::NetworkPrefab::Build(
            [&](Corvane::Net::NetworkManager& manager, Corvane::Net::NetworkTransport& udp) {
                udp.port = gamePort;
                udp.address = "127.0.0.1";
                auto* lan = manager.sceneObject()->AddComponent<NetworkDiscovery>();
                lan->broadcastPort = lanPort;
                lan->broadcastAddress = NetworkDiscovery::LOOPBACK_BROADCAST;
            });
        transport = static_cast<Corvane::Net::NetworkTransport*>(network->transport.get());
        Frame();  // discovery starts (takes the transport and the client manager)
    }
    NetworkDiscovery* Searcher() {
        auto* searcher = Engine::SceneObject::Create("Searcher")->AddComponent<NetworkDiscovery>();
        searcher->broadcastPort = lanPort;
        searcher->broadcastAddress = NetworkDiscovery::LOOPBACK_BROADCAST;
        searcher->broadcastRate = 0.2f;
        // The handler holds a raw pointer to the fixture, so the searcher must not report once the
        // fixture is gone. Responses are appended without merging, so repeated answers from one
        // server would add further entries.
        searcher->OnServerFound.Add([this](const NetworkDiscovery::ServerResponse& r) { found.push_back(r); });
        return searcher;
    }

    std::uint16_t lanPort = 0;
    std::uint16_t gamePort = 0;
    std::vector<NetworkDiscovery::ServerResponse> found;
};

TEST_F(DiscoverySessionTest, ServerIsFoundAtItsTransportAddressAndABotConnectsThere) {
    ASSERT_NE(Corvane::Net::NetworkManager::Discovery(), nullptr);
    network->StartServer();
    Corvane::Net::NetworkManager::Discovery()->ServerBroadcast();
    auto* searcher = Searcher();
    searcher->StartDiscovery();
    // Asserted rather than expected, because indexing found[0] on an empty vector is undefined.
    ASSERT_TRUE(RunUntil([&] { return !found.empty(); }));
    const auto& uri = *found[0].uri;
    EXPECT_EQ(uri.host(), "127.0.0.1");
    EXPECT_EQ(uri.port(), gamePort);
    EXPECT_EQ(uri.scheme(), transport->GetServerUri().scheme());
    // Matching the id ties the answer to this manager's own discovery component, which the address
    // alone would not prove.
    EXPECT_EQ(found[0].serverId, Corvane::Net::NetworkManager::Discovery()->serverId);

    auto& bot = AddBot();
    bot.Connect(uri.host(), static_cast<std::uint16_t>(uri.port()));
    EXPECT_TRUE(RunUntil([&] { return bot.state() == Corvane::Bots::Bot::State::Connected; }));

    // Stopping the server stops answering.
    network->StopServer();
    // No frame runs after StopServer, so the stop itself must have ended answering by the time it
    // returns.
    EXPECT_FALSE(Corvane::Net::NetworkManager::Discovery()->isAnswering());
}

TEST_F(DiscoverySessionTest, AConnectedClientStopsSearching) {
    auto* lan = Corvane::Net::NetworkManager::Discovery();
    ASSERT_NE(lan, nullptr);
    lan->broadcastRate = 0.2f;
    lan->StartDiscovery();
    // Checked before hosting, so that the wait below cannot pass merely because the search never
    // began.
    EXPECT_TRUE(lan->isSearching());
    // The host's local client is connected at once, without a connect event: the next request
    // sees it through the client manager.
    network->StartHost();
    ASSERT_TRUE(RunUntil([&] { return !lan->isSearching(); }));
    network->StopHost();
}

}  // namespace

namespace {

TEST(DiscoveryReflectionTest, ATemplateCarriesTheSettings) {
    const Engine::Type* type = Engine::Reflection::FindType("Corvane.Net.NetworkDiscovery");
    ASSERT_NE(type, nullptr);
    Corvane::Net::NetworkDiscovery discovery;
    // The values suit the checks: 47800 is above 32767, so a signed 16-bit read would turn it into
    // -17736, and -7 shows that the sign is kept.
    Engine::Reflection::FromJson(
        Engine::Ref(discovery), nlohmann::json::parse(R"({"broadcastAddress": "127.255.255.255", "broadcastPort": 47800,
                                                          "broadcastRate": 1.5, "handshakeRequest": -7})"));
    EXPECT_EQ(discovery.broadcastAddress, "127.255.255.255");
    EXPECT_EQ(discovery.broadcastPort, 47800);
    EXPECT_FLOAT_EQ(discovery.broadcastRate, 1.5f);
    EXPECT_EQ(discovery.handshakeRequest, -7);
}

}  // namespace

namespace {

// Derives straight from SessionTest, since the other fixture's SetUp would already have put a
// discovery component on the manager's own object.
class DiscoveryOnAChildTest : public SessionTest {};

TEST_F(DiscoveryOnAChildTest, TheManagerFindsDiscoveryOnItsTemplatesChild) {
    Corvane::Net::NetworkDiscovery* child = nullptr;
    network = Corvane::Net::NetworkPrefab::Build([&](Corvane::Net::NetworkManager& manager, auto&) {
        auto* object = Engine::SceneObject::Create("Discovery", manager.transform());
        // The pointer leaves the callback through a captured local, so Build has to run the
        // callback before it returns.
        child = object->AddComponent<Corvane::Net::NetworkDiscovery>();
    });
    EXPECT_EQ(Corvane::Net::NetworkManager::Discovery(), child);
}

}  // namespace
