// Framework teardown: the service managers outlive everything that still uses them, and nothing
// calls into a manager that is gone. The faults are uses of freed memory, which only
// AddressSanitizer shows reliably; the file is built into the normal framework tests and, with
// ASan, into corvane_framework_asan_tests (CTest fuzz.asan.*).
#include <memory>

#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include "FrameworkFixture.h"
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>

using namespace Corvane;
using Engine::Delegate;
using Engine::FrameLoop;

namespace {

class FrameworkTeardownTest : public FrameworkTest {};

// A quit button: shuts the framework down from its per-frame step, in the middle of a frame.
class QuitButton : public Engine::Behaviour {
protected:
    void Update() override { FrameworkBoot::Shutdown(); }
};

}  // namespace

TEST_F(FrameworkTeardownTest, ShutdownInsideAFrameReleasesTheManagersOnlyAfterTheQuitHasRun) {
    auto* timers = GlobalManager::Time();
    timers->Pop(5.0f);
    // Bound to the timer manager's liveness token: tells when the manager is released.
    const Delegate<> probe(timers, [] {});
    bool aliveInQuit = false;
    bool accessorInQuit = true;
    GlobalManager::OnQuit += Delegate<>(&aliveInQuit, [&] {
        aliveInQuit = !probe.IsTargetDestroyed();
        accessorInQuit = GlobalManager::Time() != nullptr;
        (void)timers->timers().size();  // a pointer taken before the quit is still good here
    });
    Engine::SceneObject::Create("QuitButton")->AddComponent<QuitButton>();
    FrameLoop::Step(0.1);  // starts the button
    FrameLoop::Step(0.1);  // the button quits; the quit runs at the end of this frame

    EXPECT_TRUE(Engine::Application::hasQuit());
    EXPECT_TRUE(aliveInQuit);
    EXPECT_FALSE(accessorInQuit);
    EXPECT_TRUE(probe.IsTargetDestroyed());  // released once the quit and the disable steps ran
    // A second shutdown after the quit has nothing left to release.
    FrameworkBoot::Shutdown();
}

// "Quit after the countdown": the timer firing the shutdown is owned by the manager being shut
// down, and the timer walk carries on after the callback returns.
TEST_F(FrameworkTeardownTest, ShutdownFromATimerCallbackLetsTheTimerWalkFinish) {
    auto* timers = GlobalManager::Time();
    int later = 0;
    timers->Pop(0.05f)->Invoke([&] { ++later; });  // walked after the one below (backwards walk)
    timers->Pop(0.05f)->Invoke([] { FrameworkBoot::Shutdown(); });
    const Delegate<> probe(timers, [] {});
    FrameLoop::Step(0.1);
    EXPECT_TRUE(Engine::Application::hasQuit());
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(probe.IsTargetDestroyed());
}

TEST_F(FrameworkTeardownTest, ShutdownOutsideAFrameQuitsAndReleasesAtOnce) {
    const Delegate<> probe(GlobalManager::Time(), [] {});
    FrameworkBoot::Shutdown();
    EXPECT_TRUE(Engine::Application::hasQuit());
    EXPECT_TRUE(probe.IsTargetDestroyed());
    EXPECT_TRUE(Engine::Application::quitFinished().empty());
}

TEST_F(FrameworkTeardownTest, ATimerManagerThatDiesLeavesTheUpdateRelay) {
    const auto relayed = GlobalManager::OnUpdate.count();
    int fired = 0;
    auto extra = std::make_unique<Core::TimerManager>();
    extra->OnEnable();
    EXPECT_EQ(GlobalManager::OnUpdate.count(), relayed + 1);
    extra->Pop(0.0f)->Loops(0)->Invoke([&] { ++fired; });
    FrameLoop::Step(0.1);
    EXPECT_EQ(fired, 1);
    extra.reset();  // the global manager lives on and relays the next frame
    EXPECT_EQ(GlobalManager::OnUpdate.count(), relayed);
    FrameLoop::Step(0.1);
    EXPECT_EQ(fired, 1);
}

// The same when the step stays in the relay (removed by nobody): the liveness token keeps it inert.
TEST_F(FrameworkTeardownTest, AStepLeftInTheRelayForADeadTimerManagerDoesNothing) {
    int fired = 0;
    auto extra = std::make_unique<Core::TimerManager>();
    extra->Pop(0.0f)->Loops(0)->Invoke([&] { ++fired; });
    Core::TimerManager* raw = extra.get();
    GlobalManager::OnUpdate += Delegate<>(raw, [raw] { (void)raw->timers().size(); });
    extra.reset();
    FrameLoop::Step(0.1);
    EXPECT_EQ(fired, 0);
}
