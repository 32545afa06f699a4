// corvane-server --agones, the real program, against the sidecar stand-in: ready once it
// listens, health pings on their period for the whole match, the player label following real
// bots in and out, and shutdown last, both at the end of a match and on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "SidecarStandIn.h"

using TestSupport::ChildProcess;
using TestSupport::Clock;
using TestSupport::Gaps;
using TestSupport::SidecarStandIn;

namespace {

std::vector<std::string> ServerArgs(std::vector<std::string> extra) {
    std::vector<std::string> args = {CORVANE_SERVER_PROGRAM,    "--agones", "--bind",        "127.0.0.1", "--port", "0",
                                     "--agones-health-seconds", "0.5",      "--no-discovery"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string PortEnvironment(int port) { return "AGONES_SDK_HTTP_PORT=" + std::to_string(port); }

// "corvane-server listening on 127.0.0.1 port 41234, ..." -> 41234
int ListeningPort(const std::string& line) {
    const auto at = line.find(" port ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
}

}  // namespace

TEST(AgonesServerTest, MatchWithBotsReadyHealthPlayersShutdown) {
    SidecarStandIn sidecar;
    ChildProcess server(ServerArgs({"--seconds", "6"}), {PortEnvironment(sidecar.port)});
    const std::string listening = server.WaitForLine("listening on", 60);
    ASSERT_FALSE(listening.empty()) << server.Output();
    const auto listeningAt = Clock::now();
    const int port = ListeningPort(listening);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(sidecar.WaitForPath("/ready", 30));

    ChildProcess bots(
        {CORVANE_BOTS_PROGRAM, "--server", "127.0.0.1:" + std::to_string(port), "--count", "3", "--seconds", "2"});
    EXPECT_EQ(bots.Wait(60), 0) << bots.Output();
    EXPECT_EQ(server.Wait(60), 0) << server.Output();
    EXPECT_NE(server.Output().find("agones: shutdown accepted"), std::string::npos) << server.Output();

    const auto calls = sidecar.Calls();
    ASSERT_GE(calls.size(), 3u);
    // Ready first and once, and only after the server said it listens.
    EXPECT_EQ(calls.front().path, "/ready");
    EXPECT_EQ(sidecar.Calls("/ready").size(), 1u);
    EXPECT_GE(calls.front().at + std::chrono::milliseconds(200), listeningAt);
    // Shutdown last and once.
    EXPECT_EQ(calls.back().path, "/shutdown");
    EXPECT_EQ(sidecar.Calls("/shutdown").size(), 1u);
    // The label saw the bots come and go.
    const auto labels = sidecar.Labels();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "0");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "3"), labels.end());
    EXPECT_EQ(labels.back(), "0");
    // Health for the whole match: several pings, none of the gaps near the fleet's threshold
    // (periodSeconds 5 in deploy/fleet.yaml), the last one shortly before the shutdown.
    const auto health = sidecar.Calls("/health");
    ASSERT_GE(health.size(), 4u);
    const auto gaps = Gaps(health);
    EXPECT_LT(*std::max_element(gaps.begin(), gaps.end()), 4.0);
    EXPECT_LT(std::chrono::duration<double>(calls.back().at - health.back().at).count(), 4.0);
}

TEST(AgonesServerTest, SigtermSendsShutdownAndExitsCleanly) {
    SidecarStandIn sidecar;
    ChildProcess server(ServerArgs({}), {PortEnvironment(sidecar.port)});
    ASSERT_TRUE(sidecar.WaitForPath("/ready", 60)) << server.Output();
    ASSERT_TRUE(sidecar.WaitForPath("/health", 30));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60), 0) << server.Output();
    ASSERT_TRUE(sidecar.WaitForPath("/shutdown", 5));
    EXPECT_EQ(sidecar.Calls().back().path, "/shutdown");
}

TEST(AgonesServerTest, SidecarLateServerWaitsForIt) {
    const int sidecarPort = SidecarStandIn::FreePort();
    ChildProcess server(ServerArgs({}), {PortEnvironment(sidecarPort)});
    ASSERT_FALSE(server.WaitForLine("listening on", 60).empty()) << server.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    SidecarStandIn sidecar(sidecarPort);
    EXPECT_TRUE(sidecar.WaitForPath("/ready", 30));
    EXPECT_TRUE(sidecar.WaitForPath("/health", 30));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60), 0) << server.Output();
    EXPECT_EQ(sidecar.Calls("/ready").size(), 1u);
    EXPECT_EQ(sidecar.Calls().back().path, "/shutdown");
}

TEST(AgonesServerTest, BadPortInTheEnvironmentIsAClearError) {
    ChildProcess server(ServerArgs({"--seconds", "1"}), {"AGONES_SDK_HTTP_PORT=http"});
    EXPECT_EQ(server.Wait(60), 1);
}
