/*
 * Captures engine log messages and draws the debugger's window in the GUI pass. OnCreate hooks one
 * instance into the log and the GUI drawers, and OnDestroy undoes both hooks. LogMessageReceived
 * appends to debugList and bumps the per-type counters, which ConsoleWindow reads back through
 * FindLogData. OnGUI draws the small or the full window by isMaximized, and the full one runs the
 * routine that actions holds for debugType. ScreenShot clears isActive to keep the debugger out of
 * its picture; this stops drawing and frame-rate sampling, while log capture goes on.
 */
#include <corvane/debugger/DebugManager.h>

#include <cmath>
#include <ctime>

#include <corvane/debugger/DebugSetting.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Components/EngineComponents.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Gui/Png.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Yield.h>

namespace Corvane {

using Engine::Gui;
using Engine::LogLevel;

namespace {

const Engine::Color White{1, 1, 1, 1};
const Engine::Color Half{0.5f, 0.5f, 0.5f, 1.0f};

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// strftime returns 0 when the result does not fit the 64 bytes, and the buffer's content is then
// unspecified, so that case yields an empty string.
std::string Format(const char* pattern, const std::tm& local) {
    char text[64];
    return std::strftime(text, sizeof text, pattern, &local) ? text : "";
}

}  // namespace

const char* DebugManager::TypeName(LogLevel type) {
    switch (type) {
        case LogLevel::Info:
            return "Log";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
        case LogLevel::Assertion:
            return "Assert";
        case LogLevel::Exception:
            return "Exception";
    }
    return "Log";
}

std::string DebugManager::ScreenshotFileName(const std::tm& local) {
    // The hour is the 12-hour field without a morning/afternoon mark, as the file names always had.
    return Format("%Y%m%d%H%M%S", local) + ".png";  // 24-hour: no AM/PM mark in the name
}

// The pointer leads into debugs and holds as long as that vector is not refilled. Callers must
// handle null: it is the answer for a level without an entry, and for any level before OnCreate
// has filled debugs.
LogData* DebugManager::FindLogData(LogLevel type) {
    for (auto& [level, data] : debugs)
        if (level == type) return &data;
    return nullptr;
}

void DebugManager::OnCreate() {
    // A second debugger removes its whole scene object and leaves before anything is hooked. Its
    // hooked flag stays false, so its OnDestroy leaves the first one's registrations alone.
    if (DebugManager* first = Instance.get(); first && first != this) {
        Engine::Object::Destroy(sceneObject());
        return;
    }
    Instance = this;
    sceneObject()->SurviveSceneChanges();

    // The log may report from any thread; the capture itself happens on the main thread.
    Engine::Handle<DebugManager> self(this);
    // The listener holds a handle instead of a bare this, so a message that arrives after the
    // debugger is gone finds null and is dropped.
    logToken =
        Engine::Log::AddListener([self](const std::string& message, const std::string& stackTrace, LogLevel type) {
            if (Engine::MainThread::IsMainThread()) {
                if (auto* debugger = self.get()) debugger->LogMessageReceived(message, stackTrace, type);
                return;
            }
            // Message and stack trace are captured by value, because the references passed to the
            // listener need not outlive this call, while the posted work runs later.
            Engine::MainThread::Post([self, message, stackTrace, type] {
                if (auto* debugger = self.get()) debugger->LogMessageReceived(message, stackTrace, type);
            });
        });
    hooked = true;
    Gui::drawers().Add(Engine::Delegate<>(this, &DebugManager::OnGUI));

    // The order here is the order of the console's filter buttons. The text "Log" is also what
    // LogMessageReceived compares against, so renaming it would let plain messages recolour the
    // window.
    debugs = {
        {LogLevel::Info, LogData{0, true, "Log", {1, 1, 1, 1}}},
        {LogLevel::Warning, LogData{0, true, "Warning", {1, 0.92156863f, 0.015686275f, 1}}},
        {LogLevel::Exception, LogData{0, true, "Exception", {1, 0, 1, 1}}},
        {LogLevel::Error, LogData{0, true, "Error", {1, 0, 0, 1}}},
        {LogLevel::Assertion, LogData{0, true, "Assert", {0, 1, 0, 1}}},
    };
    actions = {
        {DebugHelper::Console, [this] { ConsoleWindow(); }}, {DebugHelper::Scene, [this] { SceneWindow(); }},
        {DebugHelper::System, [this] { SystemWindow(); }},   {DebugHelper::Memory, [this] { MemoryWindow(); }},
        {DebugHelper::Screen, [this] { ScreenWindow(); }},   {DebugHelper::Time, [this] { TimeWindow(); }},
        {DebugHelper::Project, [this] { ProjectWindow(); }},
    };
    Engine::RegisterEngineComponents();
    // Runs after the log hook and after debugs is filled, so an error about duplicate inspectors
    // is itself listed and counted in the console.
    RegisterInspectors();
}

void DebugManager::OnDestroy() {
    if (!hooked) return;
    Engine::Log::RemoveListener(logToken);
    Gui::drawers().Remove(Engine::Delegate<>(this, &DebugManager::OnGUI));
    hooked = false;
}

void DebugManager::Update() {
    if (!isActive) return;
    const float now = Engine::Time::realTime();
    // Samples at most once a second, from the latest frame's delta and not from an average: a
    // delta of 0.016 s gives 62.5, cut to 62. A delta of zero shows 0 instead of dividing by it.
    if (now - frameTime >= 1.0f) {
        const float delta = Engine::Time::deltaTime();
        frameCount = delta > 0.0f ? std::trunc(1.0f / delta) : 0.0f;
        frameTime = now;
    }
}

// Keeps the unscaled time of the latest physics update for the Time tab, which draws outside the
// physics update.
void DebugManager::PhysicsUpdate() { physicsUnscaledTime = Engine::Time::unscaledTimeAsDouble(); }

void DebugManager::LogMessageReceived(const std::string& message, const std::string& stackTrace, LogLevel type) {
    DebugData entry;
    entry.type = type;
    entry.message = message;
    entry.dateTime = Format("%H:%M:%S", LocalNow());
    entry.showTitle = " [" + entry.dateTime + "] [" + TypeName(type) + "] " + message;
    entry.stackTrace = stackTrace;
    LogData* data = FindLogData(type);
    if (data) data->count += 1;
    debugList.push_back(std::move(entry));
    // The window takes the colour of the latest message that is not a plain "Log", so a warning
    // after an error turns it from red to yellow. The colour stays until Clear resets it to white.
    if (data && data->text != "Log") windowColor = data->color;
}

void DebugManager::OnGUI() {
    if (!isActive) return;
    const float savedScale = Gui::scale();
    Gui::SetScale(DebugSetting::windowScale());
    if (isMaximized) {
        Gui::Window(0, DebugSetting::rect(), "CORVANE DEBUGGER", [this] { MaxWindow(); });
    } else {
        const Engine::Rect small{windowRect.x, windowRect.y, 100.0f, 60.0f};
        // The returned rectangle carries the dragged position into the next pass. Just x and y are
        // reused; the size is set to 100 by 60 again each time.
        windowRect = Gui::Window(0, small, "调试器", [this] { MinWindow(); });
    }
    Gui::SetScale(savedScale);
}

namespace {
std::string FpsText(float frameCount) { return "FPS: " + std::to_string(static_cast<long long>(frameCount)); }
}  // namespace

void DebugManager::MinWindow() {
    // The drag strip is the top 20 units; its width of 10000 simply exceeds the window's, so the
    // whole title bar can be grabbed.
    Gui::DragWindow({0.0f, 0.0f, 10000.0f, 20.0f});
    Gui::SetColor(windowColor);
    if (Gui::Button(FpsText(frameCount), DebugSetting::fpsButton())) isMaximized = true;
    Gui::SetColor(White);
}

void DebugManager::MaxWindow() {
    Gui::BeginArea(DebugSetting::windowRect(), true);
    Gui::BeginHorizontal();
    Gui::SetColor(windowColor);
    if (Gui::Button(FpsText(frameCount), DebugSetting::fpsButton())) isMaximized = false;
    for (const auto& [tab, action] : actions) {
        Gui::SetColor(tab == debugType ? White : Half);
        if (Gui::Button(Engine::GetEnumInfo<DebugHelper>().Name(tab), DebugSetting::height())) ShowTab(tab);
    }
    Gui::SetColor(White);
    Gui::EndHorizontal();
    // Looked up after the tab bar is drawn, so a tab tapped in this pass already shows its content
    // in this pass.
    for (const auto& [tab, action] : actions)
        if (tab == debugType) {
            action();
            break;
        }
    Gui::EndArea();
}

void DebugManager::ShowTab(DebugHelper tab) {
    debugType = tab;
    if (tab == DebugHelper::Scene) {
        // Must come before RefreshComponents, which reads the transformIndex that this call
        // resets.
        RefreshTransforms();
        RefreshComponents();
    }
}

void DebugManager::ConsoleWindow() {
    Gui::BeginHorizontal();
    if (Gui::Button("Clear", DebugSetting::height())) {
        debugList.clear();
        // debugIndex is a position in debugList, so it has to be dropped together with the
        // entries.
        debugIndex = -1;
        for (auto& [type, data] : debugs) data.count = 0;
        windowColor = White;
    }
    for (auto& [type, data] : debugs) {
        Gui::SetColor(data.show ? White : Half);
        if (Gui::Button(data.text + " [" + std::to_string(data.count) + "]", DebugSetting::height()))
            data.show = !data.show;
    }
    Gui::SetColor(White);
    Gui::EndHorizontal();

    logMessageView = Gui::BeginScrollView(logMessageView, true, DebugSetting::heightFix());
    // Indices count the whole list, hidden entries included. Switching a type off therefore does
    // not shift the selection, and the text of a selected but hidden entry stays visible below.
    for (std::size_t i = 0; i < debugList.size(); ++i) {
        const DebugData& entry = debugList[i];
        const LogData* data = FindLogData(entry.type);
        if (!data || !data->show) continue;
        Gui::SetColor(data->color);
        const bool selected = debugIndex == static_cast<int>(i);
        // Tapping the selected entry makes Toggle return false, which changes nothing: an entry
        // stays selected until another is tapped or the list is cleared.
        if (Gui::Toggle(selected, entry.showTitle)) debugIndex = static_cast<int>(i);
    }
    Gui::SetColor(White);
    Gui::EndScrollView();

    debugMessageView = Gui::BeginScrollView(debugMessageView, true);
    if (debugIndex >= 0 && debugIndex < static_cast<int>(debugList.size())) {
        const DebugData& entry = debugList[static_cast<std::size_t>(debugIndex)];
        Gui::Label(entry.message + "\r\n\r\n" + entry.stackTrace);
    }
    Gui::EndScrollView();
}

Engine::Task<void> DebugManager::ScreenShot() {
    isActive = false;
    co_await Engine::WaitEndOfFrame{};
    const std::string folder = screenshotFolder.empty() ? Engine::Application::dataPath() : screenshotFolder;
    const std::string path = folder + "/" + ScreenshotFileName(LocalNow());
    std::string error;
    if (auto* backend = Gui::backend()) {
        // The next frame drawn is one without the debugger.
        auto pixels = backend->RequestCapture();
        // A named awaiter: GCC 12 destroys a temporary one holding a lambda twice.
        Engine::WaitUntil captured{[pixels] { return pixels->done; }};
        co_await captured;
        if (pixels->ok) {
            // Encode and WriteAtomic report into the same error string, and the message logged
            // below is chosen by whether that string is still empty.
            auto png = Engine::Png::Encode({pixels->width, pixels->height, std::move(pixels->rgba)}, &error);
            if (png) Engine::File::WriteAtomic(path, *png, 0644, &error);
        } else {
            error = pixels->error;
        }
    } else {
        error = "no screen to capture";
    }
    // A failed capture must not read as a saved file.
    if (error.empty())
        Engine::Log::Info("截图保存路径：" + path);
    else
        Engine::Log::Error("截图失败：" + path + " (" + error + ")");
    // The debugger stays hidden until the asset rescan has been asked for, and comes back whether
    // or not the capture succeeded.
    co_await Refresh();
    isActive = true;
}

Engine::Task<void> DebugManager::Refresh() {
    co_await Engine::WaitEndOfFrame{};
    // Only an editor build registers its asset database; a player finds nothing here.
    if (const Engine::Type* database = Engine::Reflection::FindType("Engine.Editor.AssetDatabase"))
        if (const auto* method = database->GetMethod("Refresh"))
            if (auto instance = database->CreateInstance<Engine::Object>()) method->Invoke(Engine::Ref(*instance));
}

}  // namespace Corvane

// Content places the debugger on a scene object by its reflected type.
ENGINE_TYPE("Corvane.Debugger", Corvane::DebugManager, Engine::Behaviour, Engine::Component);
