// The Agones SDK client against the sidecar stand-in: what goes out, in which order, and how it
// copes with a sidecar that starts late, answers errors, or never answers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "Apps/Server/AgonesSdk.h"
#include "SidecarStandIn.h"

using Corvane::Apps::AgonesSdk;
using Corvane::Apps::AgonesSettings;
using TestSupport::Gaps;
using TestSupport::SidecarStandIn;

namespace {

// Short intervals let many pings and retries fit into a test: a ping every 0.2 s, and waits
// between tries from 0.05 s up to 0.2 s.
AgonesSettings Fast(int port) {
    AgonesSettings settings;
    settings.port = static_cast<std::uint16_t>(port);
    settings.healthIntervalSeconds = 0.2;
    settings.retryMinSeconds = 0.05;
    settings.retryMaxSeconds = 0.2;
    return settings;
}

// A main loop on its own thread that reports in every 10 ms until stopped.
class Loop {
public:
    // Both references are used from the thread, so the SDK and the counter must outlive the loop.
    Loop(AgonesSdk& sdk, std::atomic<std::size_t>& players)
        : thread([&sdk, &players, this] {
              while (!stop) {
                  // One call does two jobs: it shows that the loop is still turning and hands over
                  // the current player count.
                  sdk.Alive(players);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~Loop() { Stop(); }
    void Stop() {
        stop = true;
        // The joinable check allows a second call, as when the destructor runs after an explicit
        // Stop.
        if (thread.joinable()) thread.join();
    }

private:
    // Declared before the thread, because members are built in this order and the thread reads the
    // flag as soon as it starts.
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace

TEST(AgonesSdkTest, ReadyLabelHealthThenShutdownLast) {
    SidecarStandIn sidecar;
    std::atomic<std::size_t> players{0};
    {
        // The inner scope ends the SDK client before the calls are read, so the list examined
        // below is final.
        AgonesSdk sdk(Fast(sidecar.port));
        sdk.Ready();
        Loop loop(sdk, players);
        // Gives the first label time to go out before the count changes; the check on the labels
        // below expects both "0" and "5".
        ASSERT_TRUE(sidecar.WaitFor([](auto& calls) { return calls.size() >= 3; }, 30));
        players = 5;
        ASSERT_TRUE(sidecar.WaitFor(
            [](auto& calls) {
                // The static form works on the list passed in. The member Labels() would lock the
                // mutex that WaitFor already holds.
                const auto labels = SidecarStandIn::Labels(calls);
                return !labels.empty() && labels.back() == "5";
            },
            30));
        ASSERT_TRUE(
            sidecar.WaitFor([](auto& calls) { return SidecarStandIn::Only(calls, "/health").size() >= 5; }, 30));
        // Stopped first, so that no report comes in during the shutdown, which has to be the last
        // call.
        loop.Stop();
        EXPECT_TRUE(sdk.Shutdown(30));
        const auto counts = sdk.counts();
        EXPECT_TRUE(counts.ready);
        EXPECT_TRUE(counts.shutdown);
        EXPECT_EQ(counts.failures, 0u);
    }
    const auto calls = sidecar.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().path, "/ready");
    EXPECT_EQ(calls.back().path, "/shutdown");
    EXPECT_EQ(sidecar.Calls("/ready").size(), 1u);
    EXPECT_EQ(sidecar.Calls("/shutdown").size(), 1u);
    for (const auto& call : calls) EXPECT_EQ(call.method, call.path == "/metadata/label" ? "PUT" : "POST");
    // Only changes go out, the latest value last.
    EXPECT_EQ(sidecar.Labels(), (std::vector<std::string>{"0", "5"}));
    // Pings keep their period (generous bound: the fleet's threshold is 5 s x 3).
    const auto gaps = Gaps(sidecar.Calls("/health"));
    // At least five pings were waited for, which makes at least four gaps, so max_element has a
    // value to point to.
    EXPECT_LT(*std::max_element(gaps.begin(), gaps.end()), 3.0);
}

TEST(AgonesSdkTest, SidecarThatStartsLateStillGetsReadyAndTheLatestLabel) {
    const int port = SidecarStandIn::FreePort();
    std::atomic<std::size_t> players{2};
    AgonesSdk sdk(Fast(port));
    sdk.Ready();
    Loop loop(sdk, players);
    // Even with the longest wait of 0.2 s between tries, 600 ms leaves room for more than one
    // refused attempt.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    players = 7;
    EXPECT_FALSE(sdk.counts().ready);
    EXPECT_GT(sdk.counts().readyCalls, 1u);  // refused, and tried again
    SidecarStandIn sidecar(port);
    EXPECT_TRUE(sidecar.WaitForPath("/ready", 30));
    EXPECT_TRUE(sidecar.WaitFor(
        [](auto& calls) { return SidecarStandIn::Labels(calls) == std::vector<std::string>{"7"}; }, 30));
    EXPECT_TRUE(sidecar.WaitForPath("/health", 30));
    loop.Stop();
    EXPECT_TRUE(sdk.Shutdown(30));
    EXPECT_EQ(sidecar.Calls("/ready").size(), 1u);
    EXPECT_GT(sdk.counts().failures, 0u);
}

TEST(AgonesSdkTest, ErrorAnswersAreRetried) {
    // The numbers are how many calls of each path get a 503 before the first 200. Ready is thus
    // sent 3 + 1 = 4 times and shutdown 2 + 1 = 3 times, while the label list skips the refused
    // tries and shows "1" once.
    SidecarStandIn sidecar(0, {{"/ready", 3}, {"/metadata/label", 2}, {"/shutdown", 2}});
    std::atomic<std::size_t> players{1};
    AgonesSdk sdk(Fast(sidecar.port));
    sdk.Ready();
    Loop loop(sdk, players);
    EXPECT_TRUE(sidecar.WaitForPath("/ready", 30));
    EXPECT_TRUE(sidecar.WaitFor(
        [](auto& calls) { return SidecarStandIn::Labels(calls) == std::vector<std::string>{"1"}; }, 30));
    loop.Stop();
    EXPECT_TRUE(sdk.Shutdown(30));
    EXPECT_EQ(sidecar.Calls("/ready").size(), 4u);
    EXPECT_EQ(sidecar.Calls("/shutdown").size(), 3u);
    EXPECT_TRUE(sdk.counts().ready);
}

TEST(AgonesSdkTest, HealthStopsWhileTheLoopHangs) {
    SidecarStandIn sidecar;
    std::atomic<std::size_t> players{0};
    AgonesSdk sdk(Fast(sidecar.port));
    sdk.Ready();
    {
        // Leaving this scope stops the reports while the SDK client lives on, which acts out a
        // hung main loop.
        Loop loop(sdk, players);
        ASSERT_TRUE(
            sidecar.WaitFor([](auto& calls) { return SidecarStandIn::Only(calls, "/health").size() >= 3; }, 30));
    }
    // The loop no longer reports in: at most the ping already due goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Counted after 500 ms, more than two ping periods, so a ping already due has gone out. The
    // 1500 ms that follow would hold about seven more pings if they had not stopped.
    const auto before = sidecar.Calls("/health").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(sidecar.Calls("/health").size(), before);
    // It comes back: the pings resume.
    Loop again(sdk, players);
    EXPECT_TRUE(
        sidecar.WaitFor([&](auto& calls) { return SidecarStandIn::Only(calls, "/health").size() > before; }, 30));
}

TEST(AgonesSdkTest, ShutdownWithoutSidecarGivesUpAfterItsWait) {
    AgonesSettings settings = Fast(SidecarStandIn::FreePort());
    AgonesSdk sdk(settings);
    sdk.Ready();
    const auto start = TestSupport::Clock::now();
    EXPECT_FALSE(sdk.Shutdown(0.5));
    // The wait asked for is 0.5 s; the wide bound leaves room for a slow machine and still catches
    // a call that never gives up.
    EXPECT_LT(std::chrono::duration<double>(TestSupport::Clock::now() - start).count(), 20.0);
    EXPECT_FALSE(sdk.counts().shutdown);
}

TEST(AgonesSdkTest, PortFromEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        int port;           // 0: rejected
    };
    // Unset and empty both give the default 9358. The rest probe the range 1 to 65535 and the
    // strictness of the parser: trailing letters, a sign or a leading space reject the whole
    // value.
    const Case cases[] = {{nullptr, 9358}, {"", 9358}, {"9400", 9400}, {"65535", 65535}, {"0", 0},
                          {"65536", 0},    {"80x", 0}, {"-1", 0},      {" 9358", 0}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("AGONES_SDK_HTTP_PORT", c.value, 1);
        } else {
            unsetenv("AGONES_SDK_HTTP_PORT");
        }
        std::string error;
        const auto port = AgonesSettings::PortFromEnvironment(error);
        if (c.port == 0) {
            // Rejected cases all have a value, so it can be printed directly; among the accepted
            // ones it may be null, hence the "unset" fallback there.
            EXPECT_FALSE(port) << c.value;
            EXPECT_NE(error.find("AGONES_SDK_HTTP_PORT"), std::string::npos);
        } else {
            ASSERT_TRUE(port) << (c.value ? c.value : "unset");
            EXPECT_EQ(*port, c.port);
        }
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run afterwards.
    unsetenv("AGONES_SDK_HTTP_PORT");
}
