// The real clock may be read from any thread while the main thread switches between the real and
// the manual clock. A data race there is silent in a plain build: the platform is also built with
// ThreadSanitizer into corvane_platform_tsan_tests (CTest tsan.*), where it fails loudly.
#include <atomic>
#include <thread>
#include <vector>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>
#include "PlatformFixture.h"

using Engine::Time;

namespace {

class ClockThreadsTest : public PlatformTest {};

}  // namespace

TEST_F(ClockThreadsTest, RealTimeIsReadableFromAnyThreadWhileTheMainThreadSwitchesClocks) {
    Engine::FrameLoop::Step(0.01);  // after the first frame the manual clock starts at real time
    std::atomic<bool> stop{false};
    std::atomic<int> backwards{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            do {
                const double now = Time::realTimeAsDouble();
                if (!(now >= 0.0)) backwards.fetch_add(1);
                reads.fetch_add(1);
            } while (!stop.load());
        });
    // Switch clocks while the readers read (not a timing bound: it waits for reads to happen).
    for (int i = 0; i < 2000 || reads.load() < 1000; ++i) {
        Time::UseManualClock(true);
        Time::AdvanceManualClock(0.001);
        Time::UseManualClock(false);
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(backwards.load(), 0);
    // Switching back carried on from where the manual clock stood.
    EXPECT_GE(Time::realTimeAsDouble(), 2.0);
}
