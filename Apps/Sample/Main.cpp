// corvane-sample: boots the framework on the engine stand-in and runs the real frame loop for a
// few seconds: a repeating timer, a routine that waits on frames, game time and a worker thread,
// a scene change the global manager survives, and a clean quit. Prints what happens.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include <corvane/apps/CommandLine.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/TimerManager.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Worker.h>
#include <corvane/platform/Yield.h>

namespace {

using Corvane::GlobalManager;

// Stamps each line with the frame number, game time and real time, so a reader can see the two
// clocks drift apart once Routine halves the time scale. The flush makes lines appear at once even
// when stdout is a pipe.
void Say(const std::string& line) {
    std::printf("[frame %4lld  game %6.3f s  real %6.3f s] %s\n", static_cast<long long>(Engine::Time::frameCount()),
                Engine::Time::timeAsDouble(), Engine::Time::realTimeAsDouble(), line.c_str());
    std::fflush(stdout);
}

/// A scene-level behaviour that reports its moments.
class Greeter : public Engine::Behaviour {
protected:
    void Start() override { Say("Greeter started in scene " + sceneObject()->scene()->name()); }
    void OnDestroy() override { Say("Greeter destroyed with its scene"); }
};

// A coroutine that hands control back to the frame loop at each co_await and resumes there later,
// so its waits don't block the main thread.
Engine::Task<> Routine() {
    Say("routine: started");
    co_await Engine::NextFrame{};
    Say("routine: one frame later");
    co_await Engine::WaitSeconds{0.4f};
    Say("routine: 0.4 s of game time later");
    // The 50 ms sleep and the sum run on the worker, so frames go on meanwhile; the lambda
    // captures nothing and so shares no locals with the main thread. The result is 1 + 2 + ... +
    // 100 = 5050.
    const int sum = co_await Engine::Worker::Run([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int total = 0;
        for (int i = 1; i <= 100; ++i) total += i;
        return total;
    });
    Say("routine: worker thread returned " + std::to_string(sum) +
        " (resumed on the main thread: " + (Engine::MainThread::IsMainThread() ? "yes" : "no") + ")");
    // From here 0.5 s of game time takes 1 s of real time, which stretches the remaining ticks of
    // the repeating timer in main but not the unscaled one.
    Engine::Time::SetTimeScale(0.5f);
    Say("routine: time scale set to 0.5");
    auto* scene = co_await Engine::SceneGraph::LoadSceneAsync("LoginScene");
    Say("routine: loaded " + (scene ? scene->name() : std::string("nothing")) +
        "; global manager alive: " + (GlobalManager::Instance() ? "yes" : "no"));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Runs the frame loop for a few seconds with a timer and a routine"};
    double seconds = 3.0;
    app.add_option("--seconds", seconds, "How long to run (real time)")
        ->check(Corvane::Apps::CommandLine::Between(0.1, 600, "a number of seconds"));
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);

    Engine::Log::SetEcho(true);
    // Both scenes have to be registered under their names before anything loads them: BootScene is
    // loaded below, LoginScene later by Routine.
    Engine::SceneGraph::RegisterScene("BootScene", [](Engine::Scene& scene) {
        Engine::SceneObject::CreateInScene("Greeter", &scene)->AddComponent<Greeter>();
    });
    Engine::SceneGraph::RegisterScene("LoginScene", [](Engine::Scene& scene) {
        Engine::SceneObject::CreateInScene("Greeter", &scene)->AddComponent<Greeter>();
    });
    Engine::SceneGraph::LoadScene("BootScene");
    Corvane::FrameworkBoot::Boot();
    Say("framework booted; persistent folder " + Engine::Application::persistentFolder());

    GlobalManager::OnStart += [] { Say("OnStart relay"); };
    GlobalManager::OnQuit +=
        [] { Say(std::string("OnQuit relay; timer manager reachable: ") + (GlobalManager::Time() ? "yes" : "no")); };

    // The timer callback holds a reference to this local, so it has to outlive the timers; it
    // does, as main shuts the framework down before returning.
    int ticks = 0;
    GlobalManager::Time()->Pop(0.5f)->Loops(4)->Invoke(
        [&ticks] { Say("timer: tick " + std::to_string(++ticks) + " of 4"); });
    GlobalManager::Time()->Pop(1.0f)->Unscale()->Invoke([] { Say("unscaled timer: 1 s of real time"); });

    auto routine = Routine();
    const auto frames = Engine::FrameLoop::Run(seconds, 60);
    // IsCompleted is asked because a short --seconds can end the loop while Routine still waits on
    // one of its steps.
    std::printf("sample finished: %lld frames, %d timer ticks, routine %s\n", static_cast<long long>(frames), ticks,
                routine.IsCompleted() ? "completed" : "still waiting");
    Corvane::FrameworkBoot::Shutdown();
    return 0;
}
