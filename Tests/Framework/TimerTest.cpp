/*
 * Tests timers by stepping frames by hand and checking counters or firing times noted by the
 * callbacks. A timer is taken with Pop(seconds), adjusted by chained calls and given its callback
 * by Invoke. The frame walk fires it once its deadline has passed and, after its last firing,
 * returns it to a shared pool from which a later Pop may hand out the same object. Frames of 0.25
 * seconds are exact in binary, so times can be compared without rounding doubts.
 */
#include <stdexcept>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/framework/UtilsKit/StreamPool.h>
#include "FrameworkFixture.h"
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

using namespace Corvane;
using Engine::FrameLoop;
using Engine::Time;

namespace {

class TimerTest : public FrameworkTest {
protected:
    // Asks for the manager at each call and dereferences it, so it may only be used while the
    // framework is running.
    Core::TimerManager& timers() { return *GlobalManager::Time(); }
    /// Steps frames of `seconds` until game time reaches `target` (exactly, in binary steps).
    void StepTo(double target, double seconds = 0.25) {
        while (Time::timeAsDouble() + 1e-9 < target) FrameLoop::Step(seconds);
    }
};

}  // namespace

TEST_F(TimerTest, FiresStrictlyAfterItsDeadlineThenReturnsToThePool) {
    // Starting at 10 shows that the deadline is counted from the Pop, not from time zero.
    StepTo(10.0);
    int fired = 0;
    auto* timer = timers().Pop(1.0f)->Invoke([&] { ++fired; });
    StepTo(11.0);
    EXPECT_EQ(Time::time(), 11.0f);
    // At exactly 11.0 the deadline is reached but not passed, so the timer fires one frame later,
    // at 11.25.
    EXPECT_EQ(fired, 0);
    FrameLoop::Step(0.25);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timers().timers().empty());
    // The pointer may still be read because the pool now holds the timer.
    EXPECT_FALSE(timer->running);
    const auto& pool = StreamPool::Streams().at(typeid(Timer));
    // The pool is shared with other tests, so only the change in its count is meaningful, not the
    // count itself.
    const auto spare = pool->count();
    EXPECT_GE(spare, 1u);
    timers().Pop(1.0f);
    EXPECT_EQ(pool->count(), spare - 1);  // reused, not allocated
}

TEST_F(TimerTest, LoopsFireEachIntervalCountedFromTheFiringFrame) {
    std::vector<float> at;
    timers().Pop(1.0f)->Loops(3)->Invoke([&] { at.push_back(Time::time()); });
    StepTo(10.0);
    ASSERT_EQ(at.size(), 3u);
    // The first deadline of 1.0 is passed at 1.25. The next is 1.25 + 1 = 2.25, passed at 2.5,
    // then 3.5, passed at 3.75. Counting from the old deadlines would give 2.25 and 3.25 instead.
    EXPECT_FLOAT_EQ(at[0], 1.25f);
    EXPECT_FLOAT_EQ(at[1], 2.5f);
    EXPECT_FLOAT_EQ(at[2], 3.75f);
    EXPECT_TRUE(timers().timers().empty());
}

TEST_F(TimerTest, TimeScaleZeroStopsScaledTimersButNotUnscaledOnes) {
    int scaled = 0, unscaled = 0;
    timers().Pop(1.0f)->Invoke([&] { ++scaled; });
    timers().Pop(1.0f)->Unscale()->Invoke([&] { ++unscaled; });
    Time::SetTimeScale(0.0f);
    // Ten frames give 2.5 unscaled seconds while game time stands still. The unscaled timer fires
    // only once because a timer without Loops has a single firing.
    FrameLoop::StepFrames(10, 0.25);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(unscaled, 1);
}

TEST_F(TimerTest, AddPostponesOnlyTheNextFiring) {
    std::vector<float> at;
    timers().Pop(1.0f)->Loops(2)->Add(2.0f)->Invoke([&] { at.push_back(Time::time()); });
    StepTo(6.0);
    ASSERT_EQ(at.size(), 2u);
    // The first deadline is 1 + 2 = 3, passed at 3.25. The second uses the plain interval again:
    // 4.25, passed at 4.5.
    EXPECT_FLOAT_EQ(at[0], 3.25f);
    EXPECT_FLOAT_EQ(at[1], 4.5f);
}

TEST_F(TimerTest, ThrowingCallbackReturnsTheTimerAndWarns) {
    int other = 0;
    timers().Pop(0.5f)->Invoke([&] { ++other; });
    // Added last, so the backwards walk reaches it first, and `other` becoming 1 shows that the
    // walk survived the exception. Five loops were asked for, so the empty list and the single
    // warning show that the throw ended the timer early.
    timers().Pop(0.5f)->Loops(5)->Invoke([] { throw std::runtime_error("bad callback"); });
    FrameLoop::StepFrames(3, 0.25);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(timers().timers().empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].type, Engine::LogLevel::Warning);
    EXPECT_EQ(logs[0].text.rfind("计时器无法执行方法：\n", 0), 0u);
    EXPECT_NE(logs[0].text.find("bad callback"), std::string::npos);
}

TEST_F(TimerTest, CallbackPushingOtherTimersDoesNotDisturbTheWalk) {
    int fired[4] = {};
    Timer* t[4];
    for (int i = 0; i < 4; ++i) t[i] = timers().Pop(0.5f);
    // The index is captured by value because it changes with each turn of the loop, while the
    // array is captured by reference so the counts reach the test.
    for (int i = 0; i < 3; ++i) t[i]->Invoke([&fired, i] { ++fired[i]; });
    // The last one fires first in the walk and pushes two of the others.
    t[3]->Invoke([&] {
        // Two entries ahead of the walk vanish during this callback. The walk must skip both and
        // still reach t[0] in the same frame.
        ++fired[3];
        timers().Push(t[1]);
        timers().Push(t[2]);
    });
    FrameLoop::StepFrames(3, 0.25);
    EXPECT_EQ(fired[3], 1);
    EXPECT_EQ(fired[0], 1);
    EXPECT_EQ(fired[1], 0);
    EXPECT_EQ(fired[2], 0);
    EXPECT_TRUE(timers().timers().empty());
}

TEST_F(TimerTest, LoopsZeroFiresUntilPushed) {
    int fired = 0;
    auto* timer = timers().Pop(0.5f)->Loops(0)->Invoke([&] { ++fired; });
    StepTo(10.0);
    // A loose lower bound: with a 0.5 interval and 0.25 frames the timer fires every 0.75 seconds,
    // which makes 13 firings by 10.0.
    EXPECT_GE(fired, 10);
    timers().Push(timer);
    const int before = fired;
    StepTo(12.0);
    EXPECT_EQ(fired, before);
    timers().Push(timer);  // not live any more: nothing
    EXPECT_TRUE(timers().timers().empty());
}

TEST_F(TimerTest, CallbackTakingTheTimerCanExtendItsLoops) {
    int fired = 0;
    timers().Pop(0.5f)->Invoke([&](Timer* self) {
        // Asks for one more firing from inside what would be the last one. The counter goes 1, 2,
        // 3, and the third call adds nothing, so the timer ends there.
        if (++fired < 3) self->Loops(1);
    });
    StepTo(10.0);
    EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, DisableDropsLiveTimersWithoutPooling) {
    auto* timer = timers().Pop(0.5f);
    timers().OnDisable();
    EXPECT_TRUE(timers().timers().empty());
    EXPECT_TRUE(timer->running);  // not reset
    EXPECT_NE(timers().Pop(0.5f), timer);
}

TEST_F(TimerTest, InvokeReplacesTheCallbackAndAPushedTimerIsCleared) {
    std::vector<std::string> calls;
    // Unscale is set so that the reset of that flag can be seen after the timer has been returned.
    auto* timer = timers().Pop(0.5f)->Unscale()->Invoke([&] { calls.push_back("first"); })->Invoke([&] {
        calls.push_back("second");
    });
    FrameLoop::StepFrames(3, 0.25);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(timer->running);
    EXPECT_FALSE(timer->unscale);
    // The pool is shared by the whole run: take every spare to be sure to get this one back.
    const auto spare = StreamPool::Streams().at(typeid(Timer))->count();
    Timer* reused = nullptr;
    // The pool hands out its oldest spare first, so taking as many as it held must reach this one.
    // The timers taken have no callback and run out in the frames below, which is why the list is
    // empty at the end.
    for (std::size_t i = 0; i < spare; ++i)
        if (auto* t = timers().Pop(0.5f); t == timer) reused = t;
    ASSERT_EQ(reused, timer);
    EXPECT_TRUE(reused->running);
    EXPECT_EQ(reused->count, 1);
    FrameLoop::StepFrames(3, 0.25);
    EXPECT_EQ(calls.size(), 1u);  // the old callback went with the reset
    EXPECT_TRUE(timers().timers().empty());
}
