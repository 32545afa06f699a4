// The debugger window, its tab bar and the console, drawn through the recording GUI.
#include <gtest/gtest.h>

#include <thread>

#include <corvane/debugger/DebugSetting.h>
#include "DebuggerFixture.h"
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Time.h>

namespace {

using Corvane::DebugHelper;
using Corvane::DebugSetting;
using Engine::Color;
using Engine::GuiWidget;
using Engine::Rect;

const Color White{1, 1, 1, 1};
const Color Half{0.5f, 0.5f, 0.5f, 1};
// 235/255 and 4/255 as floats.
const Color Yellow{1, 0.92156863f, 0.015686275f, 1};

TEST_F(DebuggerTest, StartsSmallAndTheFrameRateButtonOpensAndClosesTheFullWindow) {
    // Only the position is given; drawing the small window fills in its size, 100 × 60.
    debugger->windowRect = {30, 40, 0, 0};
    Pass();
    const auto& small = Get("调试器");
    EXPECT_EQ(small.kind, GuiWidget::Window);
    EXPECT_EQ(small.rect, Rect(30, 40, 100, 60));
    EXPECT_FLOAT_EQ(small.scale, 2.0f);
    EXPECT_EQ(Get("FPS: 0").options.width, 80.0f);
    EXPECT_FALSE(Has("CORVANE DEBUGGER"));

    // The label reads 0 because no frame rate has been sampled yet. Both windows carry this
    // button, so the same label opens the full window here and closes it further down.
    Tap("FPS: 0");
    EXPECT_TRUE(debugger->isMaximized);
    Pass();
    // 1920 × 1080: 960 × 540 GUI units scaled by 2, the boxed area at (10, 22, 940, 508).
    const auto& full = Get("CORVANE DEBUGGER");
    EXPECT_EQ(full.rect, Rect(0, 0, 960, 540));
    EXPECT_FLOAT_EQ(full.scale, 2.0f);
    const auto* area = gui.Next(&full, GuiWidget::Area);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->rect, Rect(10, 22, 940, 508));
    EXPECT_TRUE(area->boxed);

    Tap("FPS: 0");
    EXPECT_FALSE(debugger->isMaximized);
    Pass();
    EXPECT_TRUE(Has("调试器"));
}

TEST_F(DebuggerTest, TheSmallWindowCanBeDragged) {
    // The first pass gives the window its size. The drag then adds its offset to the position, 10
    // + 25 = 35 and 10 + 5 = 15, and leaves the size alone.
    debugger->windowRect = {10, 10, 0, 0};
    Pass();
    gui.DragWindowBy(0, {25, 5});
    Pass();
    EXPECT_EQ(debugger->windowRect, Rect(35, 15, 100, 60));
}

TEST_F(DebuggerTest, SizeRulesFollowTheScreen) {
    struct Case {
        Engine::Vector2Int screen;
        float scale, width, height;
    };
    // In the landscape cases the scale is the screen width over 960: 1280 / 960 = 4/3, and 720 /
    // (4/3) = 540. The portrait case adds both aspect ratios, 0.5625 + 1.7778 = 2.3403, which
    // makes the window about 461 units wide. Its zero width skips the check against a fixed
    // number.
    for (const Case& c : {Case{{1920, 1080}, 2.0f, 960, 540}, Case{{1280, 720}, 4.0f / 3.0f, 960, 540},
                          Case{{1080, 1920}, 1080.0f / 1920 + 1920.0f / 1080, 0, 0}}) {
        gui.SetScreenSize(c.screen);
        EXPECT_FLOAT_EQ(DebugSetting::windowScale(), c.scale);
        EXPECT_FLOAT_EQ(DebugSetting::windowWidth(), c.screen.x / c.scale);
        EXPECT_FLOAT_EQ(DebugSetting::windowHeight(), c.screen.y / c.scale);
        if (c.width > 0) {
            EXPECT_FLOAT_EQ(DebugSetting::windowWidth(), c.width);
        }
        const Rect r = DebugSetting::windowRect();
        // The margins are 10 at the left, right and bottom and 22 at the top, so 20 comes off the
        // width and 32 off the height.
        EXPECT_EQ(r, Rect(10, 22, DebugSetting::windowWidth() - 20, DebugSetting::windowHeight() - 32));
        EXPECT_FLOAT_EQ(DebugSetting::heightFix().height, 0.4f * DebugSetting::windowHeight());
        // At 960 units a box is (960 - 32) / 2 = 464 wide.
        EXPECT_FLOAT_EQ(DebugSetting::box().width, (DebugSetting::windowWidth() - 32) * 0.5f);
    }
}

TEST_F(DebuggerTest, TabRowListsTheTabsInOrderAndHighlightsTheSelectedOne) {
    Open(DebugHelper::Console);
    const char* tabs[] = {"Console", "Scene", "System", "Memory", "Screen", "Time", "Project"};
    // Starts below the smallest ordinal, so that the first tab passes the order check.
    int last = -1;
    for (const char* tab : tabs) {
        const auto& button = Get(tab);
        EXPECT_EQ(button.kind, GuiWidget::Button) << tab;
        EXPECT_GT(button.ordinal, last) << tab << " out of order";
        last = button.ordinal;
        EXPECT_EQ(button.options.height, 30.0f);
        EXPECT_EQ(button.color, std::string(tab) == "Console" ? White : Half) << tab;
    }
    Tap("Time");
    EXPECT_EQ(debugger->debugType, DebugHelper::Time);
    // The selection changes with the tap, but the colours follow in the next drawing.
    Pass();
    EXPECT_EQ(Get("Time").color, White);
    EXPECT_EQ(Get("Console").color, Half);
}

TEST_F(DebuggerTest, ConsoleCountsFiltersAndColoursABurstOfLogLines) {
    Open(DebugHelper::Console);
    // The order fixes the indices used below: plain lines at 0 to 2, warnings at 3 and 4, the
    // error at 5, the assertion at 6 and the exception at 7.
    for (int i = 0; i < 3; ++i) Engine::Log::Info("plain " + std::to_string(i));
    Engine::Log::Warning("careful");
    Engine::Log::Warning("careful again");
    Engine::Log::Error("broken");
    Engine::Log::Assertion("asserted");
    Engine::Log::Exception(std::runtime_error("thrown"));
    Pass();

    EXPECT_TRUE(Has("Log [3]"));
    EXPECT_TRUE(Has("Warning [2]"));
    EXPECT_TRUE(Has("Exception [1]"));
    EXPECT_TRUE(Has("Error [1]"));
    EXPECT_TRUE(Has("Assert [1]"));
    // Has to stop the test on a mismatch, since entries up to index 7 are read below.
    ASSERT_EQ(debugger->debugList.size(), 8u);

    struct Line {
        std::size_t index;
        const char* type;
        Color color;
    };
    for (const Line& line : {Line{0, "Log", White}, Line{3, "Warning", Yellow}, Line{5, "Error", {1, 0, 0, 1}},
                             Line{6, "Assert", {0, 1, 0, 1}}, Line{7, "Exception", {1, 0, 1, 1}}}) {
        const auto& entry = debugger->debugList[line.index];
        // The title is rebuilt from the entry's own time, so the test does not depend on the
        // clock.
        EXPECT_EQ(entry.showTitle, " [" + entry.dateTime + "] [" + line.type + "] " + entry.message);
        EXPECT_EQ(entry.dateTime.size(), 8u);
        const auto& toggle = Get(entry.showTitle);
        EXPECT_EQ(toggle.kind, GuiWidget::Toggle);
        EXPECT_EQ(toggle.color, line.color) << line.type;
    }
    // An exception is logged as its type name followed by its what() text.
    EXPECT_EQ(debugger->debugList[7].message, "std::runtime_error: thrown");

    // Hiding plain messages takes them off the list but keeps counting them.
    Tap("Log [3]");
    Pass();
    // The filter button carries the count in its label, so each lookup must use the count of that
    // moment: still 3 here, and 4 after the next plain line.
    EXPECT_EQ(Get("Log [3]").color, Half);
    Engine::Log::Info("plain 3");
    Pass();
    EXPECT_TRUE(Has("Log [4]"));
    EXPECT_FALSE(gui.FindPrefix(" [" + debugger->debugList[0].dateTime + "] [Log]"));
    // Entry 3 is the first warning; hiding plain lines must not take it along.
    EXPECT_TRUE(Has(debugger->debugList[3].showTitle));
}

TEST_F(DebuggerTest, FrameRateButtonKeepsTheColourOfTheLatestNonPlainMessageUntilCleared) {
    Open(DebugHelper::Console);
    Engine::Log::Warning("slow frame");
    // Logged after the warning: a plain line must not turn the button white again.
    Engine::Log::Info("just saying");
    Pass();
    EXPECT_EQ(debugger->windowColor, Yellow);
    EXPECT_EQ(gui.FindPrefix("FPS: ")->color, Yellow);

    Tap("Clear");
    EXPECT_EQ(debugger->windowColor, White);
    EXPECT_TRUE(debugger->debugList.empty());
    // -1 stands for no selected entry. Clearing has to reset it together with the list, or it
    // would point at an entry that is gone.
    EXPECT_EQ(debugger->debugIndex, -1);
    Pass();
    for (const char* label : {"Log [0]", "Warning [0]", "Exception [0]", "Error [0]", "Assert [0]"})
        EXPECT_TRUE(Has(label)) << label;
}

TEST_F(DebuggerTest, SelectingAnEntryShowsItsTextAndStackTrace) {
    Open(DebugHelper::Console);
    debugger->LogMessageReceived("first", "", Engine::LogLevel::Info);
    // Calling the receiver directly lets the test supply a stack trace of its own.
    debugger->LogMessageReceived("null reference", "at Game.Player.Update()\nat Engine.Loop()",
                                 Engine::LogLevel::Error);
    Pass();
    ASSERT_TRUE(gui.Tap(gui.FindPrefix(debugger->debugList[1].showTitle)));
    Pass();
    EXPECT_EQ(debugger->debugIndex, 1);
    // The tap was handled in the pass before; this one draws the details of the selected entry.
    Pass();
    // Message and trace are joined by an empty line with \r\n ends, while the trace keeps its own
    // \n breaks.
    EXPECT_TRUE(Has("null reference\r\n\r\nat Game.Player.Update()\nat Engine.Loop()"));
    EXPECT_TRUE(gui.Find(debugger->debugList[1].showTitle)->on);

    // Tapping the selected entry again keeps it selected.
    ASSERT_TRUE(gui.Tap(gui.Find(debugger->debugList[1].showTitle)));
    Pass();
    EXPECT_EQ(debugger->debugIndex, 1);
}

TEST_F(DebuggerTest, MessagesLoggedOnAnotherThreadAreCapturedOnTheMainThread) {
    std::thread worker([] { Engine::Log::Warning("from a worker"); });
    worker.join();
    // The worker has finished, so its line has been logged, yet the list stays empty until the
    // main thread runs a pass. This keeps other threads from changing the list while it is drawn.
    EXPECT_TRUE(debugger->debugList.empty());
    Pass();
    ASSERT_EQ(debugger->debugList.size(), 1u);
    EXPECT_EQ(debugger->debugList[0].message, "from a worker");
    EXPECT_EQ(debugger->FindLogData(Engine::LogLevel::Warning)->count, 1);
}

TEST_F(DebuggerTest, FrameRateIsSampledOncePerSecondFromOneFrame) {
    // Frame lengths that are exact in binary, so 1 / delta is a whole number.
    for (int i = 0; i < 40; ++i) Engine::FrameLoop::Step(1.0 / 32);
    EXPECT_FLOAT_EQ(debugger->frameCount, 32.0f);
    Engine::FrameLoop::Step(0.25);  // a slow frame less than a second after the sample: not sampled
    // Sampling the slow frame would have given 1 / 0.25 = 4.
    EXPECT_FLOAT_EQ(debugger->frameCount, 32.0f);
    // Another 1.25 s, so a new sample is due. The time since the last one includes the slow frame;
    // an average over it would miss 16, while a single frame gives exactly that.
    for (int i = 0; i < 20; ++i) Engine::FrameLoop::Step(1.0 / 16);
    EXPECT_FLOAT_EQ(debugger->frameCount, 16.0f);
    Pass();
    EXPECT_TRUE(Has("FPS: 16"));
}

TEST_F(DebuggerTest, ASecondDebuggerDestroysItsOwnObjectAndLeavesTheFirstWorking) {
    auto* second = Engine::SceneObject::Create("Another Debugger");
    // The raw pointer dangles once the object destroys itself inside AddComponent, so the handle
    // is what can still be asked afterwards.
    Engine::Handle<Engine::SceneObject> secondObject(second);
    second->AddComponent<Corvane::DebugManager>();
    EXPECT_FALSE(secondObject.IsAlive());
    EXPECT_EQ(Corvane::DebugManager::Instance.get(), debugger);
    EXPECT_TRUE(debugger->sceneObject()->survivesSceneChanges());
    Engine::Log::Info("still listening");
    // No pass is needed here, unlike for a worker's line: logging on the main thread reaches the
    // list at once. A size of 2 would mean that the line was recorded twice.
    ASSERT_EQ(debugger->debugList.size(), 1u);
    Pass();
    EXPECT_EQ(gui.lastPass().size(), 2u);  // one small window (title, FPS button), not two
}

// Uses the plain platform fixture, because DebuggerTest already has a debugger and a second one
// would destroy itself.
TEST_F(PlatformTest, ContentCanPlaceTheDebuggerByItsReflectedType) {
    const Engine::Type* type = Engine::Reflection::FindType("Corvane.DebugManager");
    ASSERT_NE(type, nullptr);
    auto* object = Engine::SceneObject::Create("From Content");
    auto* added = object->AddComponent(type->CreateInstance<Engine::Component>());
    // The cast shows that reflection built the real class, although it was created through the
    // Component base.
    ASSERT_NE(dynamic_cast<Corvane::DebugManager*>(added), nullptr);
    EXPECT_EQ(Corvane::DebugManager::Instance.get(), added);
}

TEST_F(DebuggerTest, DestroyedDebuggerStopsListeningAndDrawing) {
    Engine::Object::Destroy(debugger->sceneObject());
    Pass();
    // A listener left behind by the destroyed component would be called by this line. From here on
    // the test looks at the GUI alone, since `debugger` must no longer be dereferenced.
    Engine::Log::Info("after");
    Pass();
    EXPECT_TRUE(gui.lastPass().empty());
}

}  // namespace
