// The System, Memory, Screen, Time and Project tabs, with facts checked against the machine.
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <corvane/debugger/DeviceInfo.h>
#include "DebuggerFixture.h"
#include <corvane/platform/Application.h>
#include <corvane/platform/Gui/QualitySettings.h>
#include <corvane/platform/Gui/Screen.h>
#include <corvane/platform/Time.h>

namespace {

using Corvane::DebugHelper;
using Engine::GuiWidget;

// Drives the debugger's information tabs through the recording GUI and compares the recorded text
// with values read independently from the operating system or the engine. A test sets up engine
// state, opens a tab, which draws one frame, and then looks up widgets in that frame. A tap runs
// one more frame in which the button acts, so a changed label is looked for a frame later. Quality
// level, time scale and product name are set through static functions rather than on the debugger,
// so the tests that change them set them again at the end.
TEST_F(DebuggerTest, EveryInformationTabHasItsTitleAndLines) {
    struct Tab {
        DebugHelper tab;
        const char* title;
        std::vector<const char*> prefixes;
        std::vector<const char*> buttons;
    };
    const Tab tabs[] = {
        {DebugHelper::System,
         " 系统信息",
         {"操作系统: ", "系统内存: ", "处理器: ", "处理器数量: ", "显卡名称: ", "显卡类型: ", "显卡内存: ",
          "显卡标识: ", "显卡供应商: ", "显卡供应商标识: ", "设备模式: ", "设备名称: ", "设备类型: ",
          "设备唯一标识符: "},
         {}},
        {DebugHelper::Memory,
         " 内存信息",
         {"全部内存: ", "使用内存: ", "空闲内存: ", "全部Mono堆内存: ", "使用Mono堆内存: "},
         {"垃圾回收"}},
        {DebugHelper::Screen,
         " 屏幕信息",
         {"DPI: ", "程序分辨率: ", "设备分辨率: ", "设备休眠: ", "质量: "},
         {"设备休眠", "降低质量", "提升质量", "截取屏幕"}},
        {DebugHelper::Time,
         " 时间信息",
         {"DataTime: ", "RealtimeSinceStartup: ", "TimeScale: ", "Time (C): ", "Time (F): ", "DeltaTime (C): ",
          "DeltaTime (F): ", "UnscaledTime (C): ", "UnscaledTime (F): ", "UnscaledDeltaTime (C): ",
          "UnscaledDeltaTime (F): "},
         {"0.0x", "0.1x", "0.2x", "0.5x", "1x", "2x", "5x ", "10x"}},
        {DebugHelper::Project,
         " 环境配置",
         {"项目名称: ", "项目标识: ", "项目版本: ", "项目路径: ", "公司名称: ", "Corvane Platform版本: ",
          "Corvane Platform专业版: ", "网络状态: "},
         {"退出游戏"}},
    };
    // The ordinals must rise strictly from the title through the labels to the buttons. `previous`
    // carries over from the label loop into the button loop, so the first button must also come
    // after the last label.
    for (const Tab& tab : tabs) {
        Open(tab.tab);
        const auto& title = Get(tab.title);
        EXPECT_EQ(title.kind, GuiWidget::Label) << tab.title;
        EXPECT_EQ(title.options.height, 20.0f);
        const Engine::GuiRecord* previous = &title;
        for (const char* prefix : tab.prefixes) {
            // Values differ between machines, so a line is matched by its prefix. The widget kind
            // matters too: on the Screen tab "设备休眠" begins a label and is also a button's text.
            const auto* line = gui.FindPrefix(prefix, GuiWidget::Label);
            ASSERT_NE(line, nullptr) << tab.title << ": " << prefix << "\n" << gui.Dump();
            EXPECT_GT(line->ordinal, previous->ordinal) << prefix << " out of order";
            previous = line;
        }
        for (const char* button : tab.buttons) {
            const auto* b = gui.Find(button, GuiWidget::Button);
            ASSERT_NE(b, nullptr) << button;
            EXPECT_GT(b->ordinal, previous->ordinal) << button << " out of order";
            EXPECT_EQ(b->options.height, 30.0f);
            previous = b;
        }
    }
}

TEST_F(DebuggerTest, SystemTabShowsThisMachine) {
    Open(DebugHelper::System);
    EXPECT_TRUE(Has("处理器数量: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))));
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kb = 0;
    // The first line of /proc/meminfo has the form "MemTotal: 16303428 kB". Extraction stops at
    // whitespace, so the key keeps its colon and the number follows.
    meminfo >> key >> kb;
    ASSERT_EQ(key, "MemTotal:");
    // Integer division drops the fraction: 16303428 kB / 1024 gives "15921MB". A tab that rounded
    // up would fail here.
    EXPECT_TRUE(Has("系统内存: " + std::to_string(kb / 1024) + "MB")) << gui.Dump();
    char host[256] = {};
    // The buffer starts zeroed and the call is told it is one byte shorter, so the name stays
    // terminated even if it is cut off.
    gethostname(host, sizeof host - 1);
    EXPECT_TRUE(Has(std::string("设备名称: ") + host));
    EXPECT_TRUE(Has("显卡名称: Recording"));
    // The identifier is stable and never the machine id itself.
    const std::string id = Corvane::DeviceInfo::deviceUniqueIdentifier("com.corvane.corvane");
    EXPECT_EQ(id, Corvane::DeviceInfo::deviceUniqueIdentifier("com.corvane.corvane"));
    std::ifstream machine("/etc/machine-id");
    std::string machineId;
    machine >> machineId;
    // A missing or unreadable file leaves the string empty and skips the check. The search also
    // rejects an identifier that is just a piece of the machine id, and an empty one, which would
    // be found at position 0.
    if (!machineId.empty()) {
        EXPECT_EQ(machineId.find(id), std::string::npos);
    }
}

TEST_F(DebuggerTest, MemoryTabTracksMinimumAndMaximumFromTheFirstReading) {
    Open(DebugHelper::Memory);
    // Opening the tab has drawn it exactly once, so one reading must have set both ends of each
    // range.
    for (const auto& [min, max] : {std::pair{debugger->minTotalReservedMemory, debugger->maxTotalReservedMemory},
                                   std::pair{debugger->minTotalAllocatedMemory, debugger->maxTotalAllocatedMemory},
                                   std::pair{debugger->minMonoHeapSize, debugger->maxMonoHeapSize},
                                   std::pair{debugger->minMonoUsedSize, debugger->maxMonoUsedSize}})
        EXPECT_EQ(min, max);
    EXPECT_GT(debugger->maxTotalReservedMemory, 0);  // a process is resident in at least a megabyte
    const std::string value = std::to_string(debugger->maxTotalReservedMemory);
    // With a single reading the current value equals both limits. For 42 the line reads "全部内存:
    // 42MB", then a tab and "[ 最小值: 42", another tab and "最大值: 42 ]".
    EXPECT_TRUE(Has("全部内存: " + value + "MB\t[ 最小值: " + value + "\t最大值: " + value + " ]")) << gui.Dump();

    // The figures are only tracked while the tab is drawn.
    debugger->ShowTab(DebugHelper::Console);
    // Zero serves as a marker: a reading taken behind the Console tab could raise the maximum
    // again.
    debugger->maxMonoUsedSize = 0;
    Pass();
    EXPECT_EQ(debugger->maxMonoUsedSize, 0);
    Tap("Memory");
    Pass();
    // The new reading lifts the maximum from 0 to the present figure. It matches the untouched
    // minimum as long as the figure is the same as at the first reading.
    EXPECT_EQ(debugger->maxMonoUsedSize, debugger->minMonoUsedSize);
    Tap("垃圾回收");
}

TEST_F(DebuggerTest, ScreenTabShowsTheScreenAndItsButtonsChangeSleepAndQuality) {
    gui.SetScreenSize({1280, 720});
    Engine::Screen::SetSleepTimeout(Engine::Screen::SystemSetting);
    Engine::QualitySettings::SetQualityLevel(1);
    Open(DebugHelper::Screen);
    EXPECT_TRUE(Has("程序分辨率: 1280 x 720"));
    EXPECT_TRUE(Has("设备分辨率: 1280 x 720 @ 60Hz"));
    EXPECT_TRUE(Has("设备休眠: 沿用系统设置"));
    EXPECT_TRUE(Has("质量: 低"));

    Tap("设备休眠");
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::Screen::NeverSleep);
    // The labels are drawn before the buttons, so the frame that handles the tap has already drawn
    // the old text. The new text needs another frame.
    Pass();
    EXPECT_TRUE(Has("设备休眠: 从不休眠"));
    Tap("设备休眠");
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::Screen::SystemSetting);

    const char* names[] = {"最低", "低", "中", "高", "超高", "极致"};
    Tap("降低质量");
    // Starting at level 1, the tap above leads to level 0. Each round checks a level and then taps
    // up, so the round for level 5 ends with a tap beyond the top.
    for (int level = 0; level <= 5; ++level) {
        Pass();
        EXPECT_EQ(Engine::QualitySettings::GetQualityLevel(), level);
        EXPECT_TRUE(Has(std::string("质量: ") + names[level])) << level;
        Tap("提升质量");
    }
    EXPECT_EQ(Engine::QualitySettings::GetQualityLevel(), 5);  // the highest level stays
    Engine::QualitySettings::SetQualityLevel(3);
}

TEST_F(DebuggerTest, TimeTabShowsTheClocksAndItsButtonsSetTheTimeScale) {
    // Thirty steps of 1/60 s move the clock to about half a second before the tab is drawn, so the
    // time shown is not simply a starting zero.
    Pass(30);
    Open(DebugHelper::Time);
    EXPECT_TRUE(Has("TimeScale: 1"));
    // No frame runs between drawing and this call, so both read the same clock value.
    EXPECT_TRUE(Has("Time (C): " + Corvane::DebugSetting::Fixed2(Engine::Time::timeAsDouble())));
    EXPECT_TRUE(Has("DeltaTime (F): 0.02"));
    struct Case {
        const char* button;
        float scale;
        const char* shown;
    };
    // Neighbouring cases have different scales, so a button that did nothing would be noticed.
    // Going from "0.0x" to "1x" also shows that the buttons still work while scaled time is
    // stopped.
    for (const Case& c :
         {Case{"0.5x", 0.5f, "TimeScale: 0.5"}, Case{"5x ", 5.0f, "TimeScale: 5"}, Case{"0.1x", 0.1f, "TimeScale: 0.1"},
          Case{"10x", 10.0f, "TimeScale: 10"}, Case{"0.0x", 0.0f, "TimeScale: 0"}, Case{"1x", 1.0f, "TimeScale: 1"}}) {
        Tap(c.button);
        EXPECT_FLOAT_EQ(Engine::Time::timeScale(), c.scale) << c.button;
        Pass();
        EXPECT_TRUE(Has(c.shown)) << c.button << "\n" << gui.Dump();
    }
    // Paused scaled time stands still.
    Tap("0.0x");
    const double paused = Engine::Time::timeAsDouble();
    Pass(10);
    // Exact comparison is right here: ten steps multiplied by a scale of 0 add nothing, so no
    // rounding can creep in.
    EXPECT_EQ(Engine::Time::timeAsDouble(), paused);
    Engine::Time::SetTimeScale(1.0f);
}

TEST_F(DebuggerTest, ProjectTabShowsTheApplicationAndItsButtonQuits) {
    Engine::Application::SetProductName("DebuggerTests");
    Open(DebugHelper::Project);
    EXPECT_TRUE(Has("项目名称: DebuggerTests"));
    // The last part of the identifier is the product name in lower case: DebuggerTests becomes
    // debuggertests. The name therefore has to be set before the tab is drawn.
    EXPECT_TRUE(Has("项目标识: com.corvane.debuggertests"));
    EXPECT_TRUE(Has("项目路径: " + Engine::Application::dataPath()));
    // The connection depends on the machine running the test, so each of the three texts is
    // accepted.
    EXPECT_TRUE(Has("网络状态: 无网络连接") || Has("网络状态: WIFI网络连接中") || Has("网络状态: 数据网络连接中"));
    Tap("退出游戏");
    // Quitting shows up as a flag that can be read afterwards; the process carries on and the test
    // can finish.
    EXPECT_TRUE(Engine::Application::isQuitting());
    Engine::Application::SetProductName("Corvane");
}

}  // namespace
