// Teardown: what dies when, and that nothing is called after it died. These faults are uses of
// freed memory, which only AddressSanitizer shows reliably; the file is built into the normal
// platform tests and, with ASan, into corvane_platform_asan_tests (CTest fuzz.asan.*).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <corvane/platform/Application.h>
#include <corvane/platform/CallbackList.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Worker.h>
#include "PlatformFixture.h"

using namespace Engine;
using namespace std::chrono_literals;

namespace {

class TeardownTest : public PlatformTest {};

// A plain object (not an engine object) that subscribes its members and forgets to unsubscribe.
struct Subscriber : LifeToken {
    int* calls = nullptr;
    void Hit() { ++*calls; }
};

}  // namespace

TEST_F(TeardownTest, DelegatesToAPlainObjectWithALifeTokenDoNothingOnceItDied) {
    int calls = 0;
    CallbackList<> list;
    auto subscriber = std::make_unique<Subscriber>();
    subscriber->calls = &calls;
    list += Delegate<>(subscriber.get(), &Subscriber::Hit);
    Subscriber* raw = subscriber.get();
    list += Delegate<>(raw, [raw] { raw->Hit(); });
    list.Invoke();
    EXPECT_EQ(calls, 2);
    subscriber.reset();
    list.Invoke();  // would call into freed memory without the token
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(list.count(), 2u);
    // A copy of a token carrier is another object with its own life.
    Subscriber original;
    original.calls = &calls;
    auto copy = std::make_unique<Subscriber>(original);
    Delegate<> toCopy(copy.get(), &Subscriber::Hit);
    copy.reset();
    toCopy();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(Delegate<>(&original, &Subscriber::Hit).IsTargetDestroyed());
}

TEST_F(TeardownTest, QuitJoinsTheWorkersAndWhatTheyPostNeverRuns) {
    std::atomic<bool> finished{false};
    bool completionRan = false;
    auto op = Worker::Run([&] {
        std::this_thread::sleep_for(200ms);
        finished = true;
        return 7;
    });
    op.OnCompleted([&] { completionRan = true; });
    Application::Quit();
    EXPECT_TRUE(Application::hasQuit());
    EXPECT_TRUE(finished.load());  // joined before Quit returned
    EXPECT_EQ(MainThread::pendingCount(), 1);
    FrameLoop::Step(0.1);  // no frames after the quit
    EXPECT_FALSE(completionRan);
    // After a reset the workers start again.
    Application::Reset();
    auto again = Worker::Run([] { return 8; });
    while (!again.isDone()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(again.Result(), 8);
}

TEST_F(TeardownTest, QuitFinishedRunsAfterTheScenesAreGoneAndOnlyOnce) {
    int runs = 0;
    bool quitting = false;
    Application::quitting() += Delegate<>(&runs, [&] { quitting = true; });
    Application::quitFinished() += Delegate<>(&runs, [&] {
        EXPECT_TRUE(quitting);
        EXPECT_TRUE(Application::hasQuit());
        ++runs;
    });
    EXPECT_FALSE(Application::hasQuit());
    Application::Quit();
    Application::Quit();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(Application::quitFinished().empty());
}

// The process-wide state dies in one fixed order at exit, whatever order its first uses had: here
// the worker pool is made before the main-thread queue (function-local statics would then destroy
// the queue first), and a job still running at exit completes an operation, which posts to the
// queue. Run in a fresh process (threadsafe death-test style) so this test alone decides the order
// of first uses.
TEST(ProcessExit, AJobFinishingDuringExitStillFindsTheMainThreadQueue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto op = Worker::Run([] {
                std::this_thread::sleep_for(300ms);
                Log::Info("job done");
                return 1;
            });
            op.OnCompleted([] {});
            (void)MainThread::pendingCount();  // the queue comes into being after the pool
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
