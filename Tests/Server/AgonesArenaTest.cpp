// corvane-game --dedicated --agones, the real program behind corvane-arena (the image's arena
// launcher, here with the build tree's programs and content), against the sidecar stand-in: the
// same lifecycle as corvane-server's, at the end of a match and on SIGTERM with players in it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "SidecarStandIn.h"

using TestSupport::ChildProcess;
using TestSupport::SidecarCall;
using TestSupport::SidecarStandIn;

namespace {

ChildProcess Arena(int sidecarPort, std::vector<std::string> extra) {
    std::vector<std::string> args = {"/bin/sh", CORVANE_ARENA_SCRIPT, "--agones", "--agones-health-seconds", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    return ChildProcess(args, {"AGONES_SDK_HTTP_PORT=" + std::to_string(sidecarPort),
                               "CORVANE_GAME=" CORVANE_GAME_PROGRAM, "CORVANE_ASSETS=" CORVANE_ASSETS_PROGRAM,
                               "CORVANE_CONTENT=" CORVANE_GAME_CONTENT, "CORVANE_STREAMING=" CORVANE_GAME_STREAMING});
}

// "arena: dedicated server on 127.0.0.1 port 41234, ..." -> 41234
int ArenaPort(const std::string& line) {
    const auto at = line.find(" port ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
}

// Ready once, before any player is counted; health meanwhile; shutdown once and last.
void ExpectLifecycle(SidecarStandIn& sidecar, const std::string& players) {
    const auto calls = sidecar.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(sidecar.Calls("/ready").size(), 1u);
    EXPECT_EQ(sidecar.Calls("/shutdown").size(), 1u);
    EXPECT_EQ(calls.back().path, "/shutdown");
    EXPECT_GE(sidecar.Calls("/health").size(), 2u);
    const auto ready = std::find_if(calls.begin(), calls.end(), [](const SidecarCall& c) { return c.path == "/ready"; });
    const auto before = SidecarStandIn::Labels(std::vector<SidecarCall>(calls.begin(), ready));
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const std::string& v) { return v == "0"; }));
    const auto labels = sidecar.Labels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), players), labels.end()) << "no label " << players;
}

}  // namespace

TEST(AgonesArenaTest, MatchEndReadyPlayersShutdown) {
    SidecarStandIn sidecar;
    ChildProcess arena = Arena(sidecar.port, {"--bots", "2", "--seconds", "4"});
    EXPECT_EQ(arena.Wait(120), 0) << arena.Output();
    EXPECT_NE(arena.Output().find("the match ran clean"), std::string::npos) << arena.Output();
    ExpectLifecycle(sidecar, "2");
}

TEST(AgonesArenaTest, SigtermEndsTheMatchWithGoodbyesThenShutdown) {
    SidecarStandIn sidecar;
    ChildProcess arena = Arena(sidecar.port, {"--bots", "1", "--seconds", "60"});
    const int port = ArenaPort(arena.WaitForLine("arena: dedicated server on", 120));
    ASSERT_GT(port, 0) << arena.Output();
    ChildProcess bots({CORVANE_BOTS_PROGRAM, "--arena", "--server", "127.0.0.1:" + std::to_string(port), "--count",
                       "2", "--seconds", "6"});
    ASSERT_TRUE(sidecar.WaitFor(
        [](const std::vector<SidecarCall>& calls) {
            const auto labels = SidecarStandIn::Labels(calls);
            return std::find(labels.begin(), labels.end(), "3") != labels.end();
        },
        60))
        << arena.Output();
    arena.Signal(SIGTERM);  // the launcher passes it on to corvane-game
    EXPECT_EQ(arena.Wait(60), 0) << arena.Output();
    EXPECT_NE(arena.Output().find("every player was told goodbye"), std::string::npos) << arena.Output();
    bots.Wait(60);
    EXPECT_NE(bots.Output().find("disconnects: Goodbye 2"), std::string::npos) << bots.Output();
    ExpectLifecycle(sidecar, "3");
}
