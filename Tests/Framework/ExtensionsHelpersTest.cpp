#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <corvane/framework/Inject/AddListener.h>
#include <corvane/framework/Inject/GetAwaiter.h>
#include <corvane/framework/Inject/IGrid.h>
#include <corvane/framework/Inject/Refresh.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/UI/Image.h>

namespace ExtensionsHelpersTests {

// Keeps the pointer it is given and counts Dispose calls, so a test can tell a cell that was
// cleared from one that was never touched; both show null.
class Cell : public Engine::Behaviour, public Corvane::Interface::IGrid<const std::string*> {
public:
    Engine::Transform* transform() const override { return Behaviour::transform(); }
    Engine::SceneObject* sceneObject() const override { return Behaviour::sceneObject(); }
    // Returns a reference to the member itself, so it follows later SetItem and Dispose calls and
    // is valid only while the cell lives.
    const std::string* const& item() const override { return shown; }
    void SetItem(const std::string* value) override { shown = value; }
    void Select() override {}
    void Dispose() override {
        shown = nullptr;
        ++cleared;
    }
    const std::string* shown = nullptr;
    int cleared = 0;
};

// The steps vector is held by reference across the suspension and must outlive the task. The
// operation is taken by value, yet the tests complete their own copy, so copies have to share one
// state.
Engine::Task<int> WaitFor(Engine::AsyncOperation<int> op, std::vector<std::string>& steps) {
    steps.push_back("waiting");
    auto done = co_await Corvane::GetAwaiter(op);
    steps.push_back("resumed");
    // A failed operation throws here, after "resumed" has been recorded, and the exception ends up
    // in the returned task.
    co_return done.Result();
}

// A behaviour's own routine: it belongs to the behaviour and must stop with it.
class Downloader : public Engine::Behaviour {
public:
    // Points at a counter owned by the test, so the outcome can still be read after the behaviour
    // is freed.
    int* resumed = nullptr;
    Engine::Task<> Fetch(Engine::AsyncOperation<int> op) {
        auto done = co_await Corvane::GetAwaiter(op);
        *resumed = done.Result();
    }
};

}  // namespace ExtensionsHelpersTests

using namespace ExtensionsHelpersTests;

class ExtensionsHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
    }
    void TearDown() override { Engine::Application::Reset(); }
};

TEST_F(ExtensionsHelpersTest, AddListenerAddsOneTriggerAndOneEntryPerCall) {
    auto* image = Engine::SceneObject::Create("Icon")->AddComponent<Engine::Image>();
    int downs = 0, ups = 0;
    Corvane::AddListener(image, Engine::UIEventKind::PointerDown,
                         [&downs](const Engine::PointerEventData&) { ++downs; });
    Corvane::AddListener(image, Engine::UIEventKind::PointerDown,
                         [&downs](const Engine::PointerEventData&) { ++downs; });
    Corvane::AddListener(image, Engine::UIEventKind::PointerUp, [&ups](const Engine::PointerEventData&) { ++ups; });
    auto triggers = image->sceneObject()->GetComponents<Engine::EventTrigger>();
    ASSERT_EQ(triggers.size(), 1u);
    // Two PointerDown calls and one PointerUp call give three entries on the single trigger; equal
    // kinds are not merged.
    EXPECT_EQ(triggers[0]->entries.size(), 3u);
    triggers[0]->Raise(Engine::UIEventKind::PointerDown, {});
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 0);
    EXPECT_EQ(Corvane::AddListener(nullptr, Engine::UIEventKind::Drag, [](const Engine::PointerEventData&) {}),
              nullptr);
}

TEST_F(ExtensionsHelpersTest, RefreshFillsCellsWithItemsAndClearsTheRest) {
    std::vector<Cell*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(Engine::SceneObject::Create("Cell")->AddComponent<Cell>());
    const std::string a = "a", b = "b", c = "c";
    std::vector<const std::string*> items{&a, nullptr, &c};
    // Preset to a value, so that null afterwards proves clearing and not just the initial state.
    cells[1]->shown = &b;
    std::vector<Cell*> slots = cells;
    slots.push_back(nullptr);  // an empty slot is skipped
    // Six slots meet three items: 0 and 2 are filled, 1 has a null item, 3 and 4 lie past the last
    // item, and slot 5 is null itself.
    Corvane::Refresh(slots, items);
    EXPECT_EQ(cells[0]->shown, &a);
    EXPECT_EQ(cells[1]->shown, nullptr);  // null item: cleared
    EXPECT_EQ(cells[1]->cleared, 1);
    EXPECT_EQ(cells[2]->shown, &c);
    EXPECT_EQ(cells[3]->cleared, 1);
    EXPECT_EQ(cells[4]->cleared, 1);
    EXPECT_EQ(cells[0]->cleared, 0);
}

TEST_F(ExtensionsHelpersTest, GetAwaiterResumesOnTheFrameLoopWithTheOperation) {
    Engine::AsyncOperation<int> op;
    std::vector<std::string> steps;
    auto task = WaitFor(op, steps);
    // The routine runs at once up to its first suspension, before any frame step.
    EXPECT_EQ(steps, std::vector<std::string>{"waiting"});
    op.Complete(7);
    EXPECT_FALSE(task.IsCompleted());  // completion only schedules the resume
    Engine::FrameLoop::Step(0.016);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 7);
    EXPECT_EQ(steps, (std::vector<std::string>{"waiting", "resumed"}));
    // An operation already done does not suspend.
    auto ready = WaitFor(Engine::AsyncOperation<int>::FromResult(3), steps);
    // No frame was stepped since the call, so the routine must have run straight through.
    EXPECT_TRUE(ready.IsCompleted());
}

TEST_F(ExtensionsHelpersTest, GetAwaiterDoesNotResumeARoutineOfADestroyedBehaviour) {
    int resumed = 0;
    auto* downloader = Engine::SceneObject::Create("Downloader")->AddComponent<Downloader>();
    downloader->resumed = &resumed;
    Engine::AsyncOperation<int> op;
    auto task = downloader->Fetch(op);
    Engine::Object::Destroy(downloader->sceneObject());
    Engine::FrameLoop::Step(0.016);  // the behaviour's memory is freed at the end of this frame
    // Completed only after the owner is gone: a resume now would read the resumed member of a
    // freed behaviour.
    op.Complete(9);
    Engine::FrameLoop::StepFrames(3, 0.016);
    EXPECT_EQ(resumed, 0);
    EXPECT_FALSE(task.IsCompleted());
}

TEST_F(ExtensionsHelpersTest, GetAwaiterHandsOverAFailedOperationWithoutThrowing) {
    Engine::AsyncOperation<int> op;
    std::vector<std::string> steps;
    auto task = WaitFor(op, steps);
    op.Fail(std::make_exception_ptr(std::runtime_error("bundle missing")));
    Engine::FrameLoop::Step(0.016);
    EXPECT_EQ(steps, (std::vector<std::string>{"waiting", "resumed"}));  // the error surfaces at Result()
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_THROW(task.Result(), std::runtime_error);
}
