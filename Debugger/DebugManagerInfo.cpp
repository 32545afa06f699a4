// DebugManager's information tabs: System, Memory, Screen, Time and Project.
#include <charconv>
#include <ctime>

#include <corvane/debugger/DebugManager.h>
#include <corvane/debugger/DebugSetting.h>
#include <corvane/debugger/DeviceInfo.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Gui/QualitySettings.h>
#include <corvane/platform/Gui/Screen.h>
#include <corvane/platform/Time.h>

#ifndef CORVANE_VERSION
// Fallback for a build that defines no version. The Project tab prints this value twice, as the
// project's version and as the platform's.
#define CORVANE_VERSION "0.0.0"
#endif

namespace Corvane {

using Engine::Gui;

namespace {

/// The shortest text that reads back as the same float ("0.1", "5", "0.25").
std::string ShortFloat(float value) {
    // Without a format argument to_chars picks the shortest form, which for a float fits easily in
    // 32 characters. It writes no terminator, so the string is built from the range up to end.
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    // The fallback is longer but still readable: std::to_string gives "0.100000" where the normal
    // path gives "0.1".
    return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

// Joins the two lower-cased names as they are, spaces included: company "Foo" and product "Bar 2"
// give "com.foo.bar 2". The Project tab shows the result and the System tab passes it on for the
// device identifier, so a change of form reaches both.
std::string ApplicationId() {
    auto lower = [](std::string text) {
        // Shifts just the ASCII capitals, so the result does not depend on the locale and the
        // bytes of multi-byte UTF-8 characters pass through unchanged.
        for (auto& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    return "com." + lower(Engine::Application::companyName()) + "." + lower(Engine::Application::productName());
}

/// The engine stand-in's product name, in the two Project lines that name the engine.
constexpr const char* EngineName = "Corvane Platform";

// Levels 1 to 5 have their own labels. Level 0 and any number outside that range share the default
// label.
std::string QualityName(int level) {
    switch (level) {
        case 1:
            return "低";
        case 2:
            return "中";
        case 3:
            return "高";
        case 4:
            return "超高";
        case 5:
            return "极致";
        default:
            return "最低";
    }
}

// min and max refer to the debugger's own fields, so the extremes last from one pass to the next.
// They are updated when the Memory tab is drawn, and thus cover the moments it was open. The
// format argument is put in front as it stands; no placeholder is replaced.
std::string MemoryLine(const char* format, std::int64_t bytes, std::int64_t& min, std::int64_t& max) {
    // Decimal megabytes, rounded down by the integer division: 1,999,999 bytes count as 1.
    const std::int64_t value = bytes / 1000000;
    // Two separate tests, because the first sample has to set both ends: with max at 0 and min at
    // 10000, a value of 350 becomes both.
    if (value > max) max = value;
    if (value < min) min = value;
    // format: "<label>: {0}MB\t[ 最小值: {1}\t最大值: {2} ]"
    return std::string(format) + ": " + std::to_string(value) + "MB\t[ 最小值: " + std::to_string(min) +
           "\t最大值: " + std::to_string(max) + " ]";
}

}  // namespace

// The caller builds all lines before this call, so whatever a button changes appears in the text
// from the next pass on. scroll is the calling tab's own field, which lets each tab keep its
// position.
void DebugManager::InfoWindow(const char* title, Engine::Vector2& scroll, const std::vector<std::string>& lines,
                              const std::function<void()>& buttons) {
    Gui::SetColor({1, 1, 1, 1});
    Gui::Label(title, DebugSetting::heightLowest());
    // The lines scroll in what is left once the row of buttons below has its room (a negative
    // height: all but that much), so the buttons stay on screen at any window height.
    const float buttonRow = DebugSetting::height().height + 12.0f;
    // With a button height of 40 the row takes 52, and the view gets a height of -52. Without
    // buttons the height is 0 and no room is held back.
    scroll = Gui::BeginScrollView(scroll, true, {0.0f, buttons ? -buttonRow : 0.0f});
    for (const auto& line : lines) Gui::Label(line);
    Gui::EndScrollView();
    // Calling an empty std::function throws, so a tab without buttons passes nullptr and the row
    // is left out.
    if (buttons) {
        Gui::BeginHorizontal();
        buttons();
        Gui::EndHorizontal();
    }
}

void DebugManager::SystemWindow() {
    // Without a GUI backend a default-constructed device stands in, so the graphics lines are
    // still drawn instead of reading through a null pointer.
    const Engine::GraphicsDevice gpu = Gui::backend() ? Gui::backend()->graphicsDevice() : Engine::GraphicsDevice{};
    InfoWindow(" 系统信息", scrollSystemView,
               {
                   "操作系统: " + DeviceInfo::operatingSystem(),
                   "系统内存: " + std::to_string(DeviceInfo::systemMemoryMB()) + "MB",
                   "处理器: " + DeviceInfo::processorType(),
                   "处理器数量: " + std::to_string(DeviceInfo::processorCount()),
                   "显卡名称: " + gpu.name,
                   "显卡类型: " + gpu.api,
                   "显卡内存: " + std::to_string(gpu.memoryMB) + "MB",
                   "显卡标识: " + std::to_string(gpu.deviceId),
                   "显卡供应商: " + gpu.vendor,
                   "显卡供应商标识: " + std::to_string(gpu.vendorId),
                   "设备模式: " + DeviceInfo::deviceModel(),
                   "设备名称: " + DeviceInfo::deviceName(),
                   "设备类型: " + DeviceInfo::deviceType(),
                   "设备唯一标识符: " + DeviceInfo::deviceUniqueIdentifier(ApplicationId()),
               },
               nullptr);
}

void DebugManager::MemoryWindow() {
    // One snapshot serves all five lines, so the figures belong to the same moment. The min and
    // max fields have the same type, and the compiler would not notice a swapped pair.
    const MemoryFigures m = DeviceInfo::memory();
    InfoWindow(
        " 内存信息", scrollMemoryView,
        {
            MemoryLine("全部内存", m.totalReserved, minTotalReservedMemory, maxTotalReservedMemory),
            MemoryLine("使用内存", m.totalAllocated, minTotalAllocatedMemory, maxTotalAllocatedMemory),
            MemoryLine("空闲内存", m.totalUnusedReserved, minTotalUnusedReservedMemory, maxTotalUnusedReservedMemory),
            MemoryLine("全部Mono堆内存", m.heapSize, minMonoHeapSize, maxMonoHeapSize),
            MemoryLine("使用Mono堆内存", m.heapUsed, minMonoUsedSize, maxMonoUsedSize),
        },
        [] {
            if (Gui::Button("垃圾回收", DebugSetting::height())) DeviceInfo::CollectHeap();
        });
}

void DebugManager::ScreenWindow() {
    using Engine::Screen;
    InfoWindow(
        " 屏幕信息", scrollScreenView,
        {
            "DPI: " + ShortFloat(Screen::dpi()),
            "程序分辨率: " + std::to_string(Screen::width()) + " x " + std::to_string(Screen::height()),
            "设备分辨率: " + Screen::ResolutionText(Screen::currentResolution()),
            std::string("设备休眠: ") + (Screen::sleepTimeout() == Screen::NeverSleep ? "从不休眠" : "沿用系统设置"),
            "质量: " + QualityName(Engine::QualitySettings::GetQualityLevel()),
        },
        [this] {
            // Switches between two settings: any timeout other than NeverSleep becomes NeverSleep,
            // and NeverSleep becomes SystemSetting. The line above uses the same test for its
            // text.
            if (Gui::Button("设备休眠", DebugSetting::height()))
                Screen::SetSleepTimeout(Screen::sleepTimeout() == Screen::NeverSleep ? Screen::SystemSetting
                                                                                     : Screen::NeverSleep);
            if (Gui::Button("降低质量", DebugSetting::height())) Engine::QualitySettings::DecreaseLevel();
            if (Gui::Button("提升质量", DebugSetting::height())) Engine::QualitySettings::IncreaseLevel();
            // The task is not awaited, as this callback is no coroutine; ScreenShot logs its own
            // outcome and shows the debugger again by itself.
            if (Gui::Button("截取屏幕", DebugSetting::height())) (void)ScreenShot();
        });
}

// Lines marked (C) come from the frame's clock, those marked (F) from the physics clock.
// UnscaledTime (F) is the value PhysicsUpdate stored last, so it stands still while no physics
// update runs.
void DebugManager::TimeWindow() {
    using Engine::Time;
    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y/%m/%d %I:%M:%S", &local);
    const float scale = Time::timeScale();
    // Converts the physics step from scaled to real time: a step of 0.02 is 0.04 at scale 0.5 and
    // 0.01 at scale 2. At scale 0 the division has no meaning, so the plain step is shown.
    const double unscaledStep = scale > 0.0f ? Time::physicsStep() / scale : Time::physicsStep();
    InfoWindow(" 时间信息", scrollTimeView,
               {
                   std::string("DataTime: ") + date,
                   "RealtimeSinceStartup: " + std::to_string(static_cast<long long>(Time::realTimeAsDouble())),
                   "TimeScale: " + ShortFloat(scale),
                   "Time (C): " + DebugSetting::Fixed2(Time::timeAsDouble()),
                   "Time (F): " + DebugSetting::Fixed2(Time::fixedTimeAsDouble()),
                   "DeltaTime (C): " + DebugSetting::Fixed2(Time::deltaTime()),
                   "DeltaTime (F): " + DebugSetting::Fixed2(Time::physicsStep()),
                   "UnscaledTime (C): " + DebugSetting::Fixed2(Time::unscaledTimeAsDouble()),
                   "UnscaledTime (F): " + DebugSetting::Fixed2(physicsUnscaledTime),
                   "UnscaledDeltaTime (C): " + DebugSetting::Fixed2(Time::unscaledDeltaTime()),
                   "UnscaledDeltaTime (F): " + DebugSetting::Fixed2(unscaledStep),
               },
               [] {
                   // The label is what the button shows, the number is what is applied. The 0.0x
                   // entry sets the scale to exactly 0, the case the unscaled step above has to
                   // guard against.
                   static const std::pair<const char*, float> scales[] = {
                       {"0.0x", 0.0f}, {"0.1x", 0.1f}, {"0.2x", 0.2f}, {"0.5x", 0.5f},
                       {"1x", 1.0f},   {"2x", 2.0f},   {"5x ", 5.0f},  {"10x", 10.0f},
                   };
                   for (const auto& [label, value] : scales)
                       if (Gui::Button(label, DebugSetting::height())) Time::SetTimeScale(value);
               });
}

// Reachability is queried again on each draw of this tab. A value that matches no case leaves the
// network text empty, and the line then shows its label alone.
void DebugManager::ProjectWindow() {
    std::string network;
    switch (DeviceInfo::internetReachability()) {
        case NetworkReachability::ReachableViaCarrierDataNetwork:
            network = "数据网络连接中";
            break;
        case NetworkReachability::ReachableViaLocalAreaNetwork:
            network = "WIFI网络连接中";
            break;
        case NetworkReachability::NotReachable:
            network = "无网络连接";
            break;
    }
    InfoWindow(" 环境配置", scrollProjectView,
               {
                   "项目名称: " + Engine::Application::productName(),
                   "项目标识: " + ApplicationId(),
                   std::string("项目版本: ") + CORVANE_VERSION,
                   "项目路径: " + Engine::Application::dataPath(),
                   "公司名称: " + Engine::Application::companyName(),
                   std::string(EngineName) + "版本: " + CORVANE_VERSION,
                   std::string(EngineName) + "专业版: False",
                   "网络状态: " + network,
               },
               [] {
                   if (Gui::Button("退出游戏", DebugSetting::height())) Engine::Application::Quit();
               });
}

}  // namespace Corvane
