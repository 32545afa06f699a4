// A dedicated server stopped by SIGINT, as corvane-server runs it: playing clients connected, one
// of them flooding ready messages, then the signal. The frame loop ends, every client's session
// is ended by the server and the process exits without a fault; under AddressSanitizer (the
// program corvane_net_asan_tests) this covers the teardown through to the process's exit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Apps/Bots/Bot.h"
#include "Apps/Server/ServerRunner.h"
#include "Apps/UdpTool/Console.h"
#include <corvane/net/wire/Messages.h>
#include <corvane/platform/Time.h>

using namespace Corvane;

TEST(ServerSignal, SigintEndsTheLoopAndEveryClientIsToldGoodbye) {
    Engine::Time::UseManualClock(false);
    Apps::ServerOptions options;
    options.port = 0;
    options.discovery = false;
    options.botPlayers = true;
    options.logConnections = false;
    Apps::ServerRunner server(options);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    UdpTool::Console::CatchStopSignals();

    std::vector<std::unique_ptr<Bots::Bot>> bots;
    for (int i = 0; i < 3; ++i) {
        bots.push_back(std::make_unique<Bots::Bot>(i, 30));
        bots.back()->Connect("127.0.0.1", server.port());
    }
    const auto frame = [&] {
        for (auto& bot : bots) bot->EarlyUpdate();
        server.Frame();
        const double now = Engine::Time::unscaledTimeAsDouble();
        for (auto& bot : bots) bot->AfterUpdate(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.readyClients() < 3 && std::chrono::steady_clock::now() < deadline) frame();
    ASSERT_EQ(server.readyClients(), 3u);

    // One client repeats its ready message for a second (every spawn used to be sent again).
    const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < floodEnd) {
        for (int i = 0; i < 20; ++i) bots[0]->connection()->Send(Net::SetReadyMessage(), Net::Channel::Reliable);
        frame();
    }

    std::raise(SIGINT);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!UdpTool::Console::StopRequested() && std::chrono::steady_clock::now() < deadline) frame();
    EXPECT_TRUE(UdpTool::Console::StopRequested());
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(server.clients(), 3u);
    server.Stop();
    // The server ended every session itself (its goodbye went out with each end).
    const auto& ends = server.totals().disconnects;
    const auto local = ends.find("Local");
    ASSERT_NE(local, ends.end());
    EXPECT_EQ(local->second, 3u);
    bots.clear();
}
