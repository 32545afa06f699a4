/*
 * Checks coroutine tasks and the things they can wait for: frames, game or real time, conditions,
 * worker results and operations. A task runs at once up to its first wait, and from then on the
 * frame loop resumes it on the main thread, so the tests advance it with FrameLoop::Step and
 * compare what has happened by then. Errors travel to whoever awaits the task, or to the log if
 * nobody does. Routines of a behaviour stop for good when that behaviour is destroyed.
 */
#include <atomic>
#include <stdexcept>
#include <thread>

#include <corvane/platform/AsyncOperation.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Worker.h>
#include <corvane/platform/Yield.h>
#include "PlatformFixture.h"

using namespace Engine;

namespace {

class TaskTest : public PlatformTest {};

// Records n + 1 frame numbers: one before each wait and one after the last. The caller's vector is
// held by reference and must outlive the task.
Task<> CountFrames(std::vector<std::int64_t>& frames, int n) {
    for (int i = 0; i < n; ++i) {
        frames.push_back(Time::frameCount());
        co_await NextFrame{};
    }
    frames.push_back(Time::frameCount());
}

Task<int> AddLater(int a, int b) {
    co_await NextFrame{};
    co_return a + b;
}

// Each AddLater costs one frame, so this needs two: 1 + 2 = 3 after the first, 3 + 10 = 13 after
// the second.
Task<int> Outer() {
    int x = co_await AddLater(1, 2);
    int y = co_await AddLater(x, 10);
    co_return y;
}

Task<> Throws() {
    // Waiting first moves the throw into a later frame, when the caller has already gone on and
    // only the task can carry the error.
    co_await NextFrame{};
    throw std::runtime_error("routine failed");
}

}  // namespace

TEST_F(TaskTest, RunsEagerlyAndResumesOncePerFrame) {
    std::vector<std::int64_t> frames;
    auto task = CountFrames(frames, 3);
    // Frame 0 is recorded before any step, which proves that the call itself ran the first part.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0}));
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_TRUE(task.IsCompleted());
}

TEST_F(TaskTest, AwaitingTasksPassesResults) {
    auto task = Outer();
    EXPECT_FALSE(task.IsCompleted());
    FrameLoop::StepFrames(2, 0.1);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 13);
}

TEST_F(TaskTest, DroppedTaskRunsOnAndUnobservedErrorIsLogged) {
    std::vector<std::int64_t> frames;
    { auto dropped = CountFrames(frames, 2); }
    { auto failing = Throws(); }
    FrameLoop::StepFrames(3, 0.1);
    // Dropping the task object does not cancel the routine: two waits plus the final entry make
    // three.
    EXPECT_EQ(frames.size(), 3u);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].text.find("routine failed"), std::string::npos);
}

TEST_F(TaskTest, ErrorReachesAwaiter) {
    auto wrapper = []() -> Task<std::string> {
        try {
            co_await Throws();
        } catch (const std::runtime_error& e) {
            co_return std::string(e.what());
        }
        co_return std::string();
    }();
    FrameLoop::Step(0.1);
    ASSERT_TRUE(wrapper.IsCompleted());
    EXPECT_EQ(wrapper.Result(), "routine failed");
    // An awaited error counts as observed, so unlike that of a dropped task it is not logged.
    EXPECT_TRUE(logs.empty());
}

TEST_F(TaskTest, WaitForSecondsFollowsGameTimeAndRealtimeIgnoresScale) {
    bool scaledDone = false, realDone = false;
    // Coroutine lambdas take what they use as parameters: captures die with the temporary lambda.
    auto scaled = [](bool& done) -> Task<> {
        co_await WaitSeconds{1.0f};
        done = true;
    }(scaledDone);
    auto real = [](bool& done) -> Task<> {
        co_await WaitRealSeconds{1.0f};
        done = true;
    }(realDone);
    // At scale 0 the five steps add 1.25 real seconds but no game time. At scale 2 each 0.25 step
    // adds 0.5 game seconds, so the scaled wait of 1 second ends on the second step, not the
    // first.
    Time::SetTimeScale(0.0f);
    FrameLoop::StepFrames(5, 0.25);
    EXPECT_FALSE(scaledDone);
    EXPECT_TRUE(realDone);
    Time::SetTimeScale(2.0f);
    FrameLoop::Step(0.25);
    EXPECT_FALSE(scaledDone);
    FrameLoop::Step(0.25);
    EXPECT_TRUE(scaledDone);
}

TEST_F(TaskTest, WaitUntilChecksEachFrame) {
    int counter = 0;
    bool done = false;
    auto task = [](int& counter, bool& done) -> Task<> {
        // Capturing by reference works here because counter and done are parameters, kept in the
        // coroutine frame while it is suspended.
        co_await WaitUntil{[&] { return counter >= 3; }};
        done = true;
    }(counter, done);
    for (int i = 0; i < 2; ++i) {
        ++counter;
        FrameLoop::Step(0.1);
    }
    EXPECT_FALSE(done);
    ++counter;
    FrameLoop::Step(0.1);
    EXPECT_TRUE(done);
}

TEST_F(TaskTest, WorkerResultResumesOnMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> ranElsewhere{false};
    std::thread::id resumedOn;
    auto task = [](std::atomic<bool>& ranElsewhere, std::thread::id mainId, std::thread::id& resumedOn) -> Task<int> {
        // The job runs on a worker thread, hence the atomic flag. What it captures lives in the
        // coroutine frame, which stays suspended until the result is back.
        int value = co_await Worker::Run([&] {
            ranElsewhere = std::this_thread::get_id() != mainId;
            return 42;
        });
        resumedOn = std::this_thread::get_id();
        co_return value;
    }(ranElsewhere, mainId, resumedOn);
    // The worker finishes in its own time, and its result is only delivered in a step. The loop
    // therefore alternates stepping with short sleeps, and the limit of 500 rounds turns a lost
    // result into a failed assertion instead of a hang.
    for (int i = 0; i < 500 && !task.IsCompleted(); ++i) {
        FrameLoop::Step(0.01);
        if (!task.IsCompleted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 42);
    EXPECT_TRUE(ranElsewhere);
    EXPECT_EQ(resumedOn, mainId);
}

TEST_F(TaskTest, AsyncOperationCompletedOnAnotherThreadFailsAtTheAwait) {
    AsyncOperation<int> op;
    std::string error;
    auto task = [](AsyncOperation<int> op, std::string& error) -> Task<> {
        try {
            co_await op;
        } catch (const std::exception& e) {
            error = e.what();
        }
    }(op, error);
    // The thread gets a copy of op, and copies share one state, so failing it reaches the waiter.
    // Joining first makes sure the failure has already happened when the empty error is checked.
    std::thread([op]() mutable { op.Fail(std::make_exception_ptr(std::runtime_error("no file"))); }).join();
    EXPECT_TRUE(error.empty());  // nothing resumes off the frame loop
    FrameLoop::Step(0.1);
    EXPECT_EQ(error, "no file");
}

TEST_F(TaskTest, EndOfFrameRunsAfterLateSteps) {
    std::vector<std::string> order;
    FrameLoop::AddSystem(LoopPhase::FrameEnd, "late", Delegate<>(&order, [&] { order.push_back("late"); }));
    auto task = [](std::vector<std::string>& order) -> Task<> {
        co_await WaitEndOfFrame{};
        order.push_back("end");
    }(order);
    FrameLoop::Step(0.1);
    // The system in the FrameEnd phase runs first, and only then are the end-of-frame waiters
    // resumed.
    EXPECT_EQ(order, (std::vector<std::string>{"late", "end"}));
}

namespace {

class Loader : public Behaviour {
public:
    // Points at a variable of the test, not of the component, so the test can still read it after
    // the loader is destroyed.
    int* progress = nullptr;
    Task<> Load() {
        *progress = 1;
        co_await NextFrame{};
        *progress = 2;
        co_await WaitSeconds{1.0f};
        *progress = 3;  // never reached once the behaviour is gone
    }
    // Takes op by value, so the coroutine frame holds its own copy for as long as it waits.
    Task<> AwaitOperation(AsyncOperation<int> op) {
        co_await op;
        *progress = 10;
    }
    Task<> AwaitChild() {
        co_await FreeChild();
        *progress = 20;
    }
    // Static, so it belongs to no behaviour and finishes even after the loader is gone. Its
    // completion is what must not wake the dead AwaitChild.
    static Task<> FreeChild() { co_await NextFrame{}; }
};

}  // namespace

TEST_F(TaskTest, BehaviourRoutineStopsWithItsBehaviour) {
    int progress = 0;
    auto* loader = SceneObject::Create("L")->AddComponent<Loader>();
    loader->progress = &progress;
    auto task = loader->Load();
    FrameLoop::Step(0.1);
    EXPECT_EQ(progress, 2);
    Object::Destroy(loader->sceneObject());
    // 20 steps of 0.1 make 2 seconds, well past the 1 second wait, so a routine still alive would
    // have set 3.
    FrameLoop::StepFrames(20, 0.1);  // memory freed after the first of these
    EXPECT_EQ(progress, 2);
    // A stopped routine never counts as completed, so code waiting for IsCompleted must not expect
    // it to turn true.
    EXPECT_FALSE(task.IsCompleted());
}

TEST_F(TaskTest, OperationAndChildTaskDoNotResumeADestroyedOwner) {
    int progress = 0;
    auto* loader = SceneObject::Create("L")->AddComponent<Loader>();
    loader->progress = &progress;
    AsyncOperation<int> op;
    auto a = loader->AwaitOperation(op);
    auto b = loader->AwaitChild();
    Object::Destroy(loader->sceneObject());
    FrameLoop::Step(0.1);
    // Completed only after the owner was destroyed and a frame has passed. Either routine resuming
    // would set 10 or 20, so a progress of 0 shows that both stayed stopped.
    op.Complete(5);
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(progress, 0);
}
