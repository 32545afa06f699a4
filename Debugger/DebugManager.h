#pragma once
// DebugManager: the in-game debugger. A behaviour placed on a scene object by the game's content;
// nothing else refers to it. It starts as a small draggable window showing the frame rate;
// tapping it opens the full window "CORVANE DEBUGGER" with its tabs: the console (every message
// of the engine log, counted per type, filtered, selectable with full text and stack trace),
// Scene (objects, their components, adding and removing components, the inspectors), System,
// Memory, Screen, Time and Project, and the screenshot routine. It draws through Engine::Gui in
// each GUI pass. One instance per process (Instance); it survives scene changes. Main thread
// only; log messages from other threads are handed to the main thread before they are captured.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <corvane/debugger/DebugData.h>
#include <corvane/debugger/DebugHelper.h>
#include <corvane/debugger/IDebugComponent.h>
#include <corvane/debugger/LogData.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Math/Rect.h>
#include <corvane/platform/Reflection/Type.h>
#include <corvane/platform/Task.h>
#include <corvane/platform/Transform.h>

namespace Corvane {

class DebugManager : public Engine::Behaviour {
public:
    /// The debugger of this process (set by the first one created; not cleared on destruction).
    static inline Engine::Handle<DebugManager> Instance;

    std::vector<const Engine::Type*> typeList;
    std::vector<DebugData> debugList;
    /// Component type → inspector type.
    std::unordered_map<std::type_index, const Engine::Type*> types;
    /// The tabs' drawing routines, in tab-bar order.
    std::vector<std::pair<DebugHelper, std::function<void()>>> actions;
    /// Per log type, in the console's button order (Log, Warning, Exception, Error, Assert).
    std::vector<std::pair<Engine::LogLevel, LogData>> debugs;
    std::vector<Engine::Handle<Engine::Component>> componentList;
    std::vector<Engine::Handle<Engine::Transform>> transformList;
    std::int32_t debugIndex = -1;
    std::int32_t componentIndex = -1;
    std::int32_t transformIndex = -1;
    bool isActive = true;
    bool isMaximized = false;
    bool isAddComponent = false;
    std::int64_t minTotalReservedMemory = 10000, maxTotalReservedMemory = 0;
    std::int64_t minTotalAllocatedMemory = 10000, maxTotalAllocatedMemory = 0;
    std::int64_t minTotalUnusedReservedMemory = 10000, maxTotalUnusedReservedMemory = 0;
    std::int64_t minMonoHeapSize = 10000, maxMonoHeapSize = 0;
    std::int64_t minMonoUsedSize = 10000, maxMonoUsedSize = 0;
    float frameTime = 0.0f;
    float frameCount = 0.0f;
    float transformMemory = 0.0f;
    std::string transformFilter;
    std::string componentFilter;
    Engine::Rect windowRect;
    Engine::Color windowColor{1, 1, 1, 1};
    DebugHelper debugType = DebugHelper::Console;
    Engine::Vector2 transformView{0.0f}, inspectorView{0.0f}, scrollTimeView{0.0f}, logMessageView{0.0f},
        debugMessageView{0.0f}, scrollMemoryView{0.0f}, scrollSystemView{0.0f}, scrollScreenView{0.0f},
        scrollProjectView{0.0f};
    std::unique_ptr<IDebugComponent> debugComponent;

    /// Where screenshots go; empty for the application's data folder.
    std::string screenshotFolder;

    /// Captures one log message (the engine log's message event lands here).
    void LogMessageReceived(const std::string& message, const std::string& stackTrace, Engine::LogLevel type);
    /// Hides the debugger, captures the next frame into a PNG file and shows the debugger again.
    Engine::Task<void> ScreenShot();
    /// Asks the engine's editor, when there is one, to rescan its assets.
    Engine::Task<void> Refresh();

    /// The log type's label: "Log", "Warning", "Error", "Assert", "Exception".
    static const char* TypeName(Engine::LogLevel type);
    /// The screenshot file name for a local time: "yyyyMMddHHmmss.png" (24-hour hour field).
    static std::string ScreenshotFileName(const std::tm& local);
    LogData* FindLogData(Engine::LogLevel type);

    /// The GUI pass: the small or the full window.
    void OnGUI();

    /// What tapping a tab does: select it; the Scene tab also rebuilds its lists.
    void ShowTab(DebugHelper tab);
    /// What tapping an entry of the object list does: select it (or deselect it when it is the
    /// selected one) and rebuild the component list.
    void TapTransform(int index);
    /// What tapping an entry of the component list does: select it with its inspector (or
    /// deselect it when it is the selected one).
    void TapComponent(int index);

protected:
    void OnCreate() override;
    void Update() override;
    void PhysicsUpdate() override;
    void OnDestroy() override;

private:
    void MinWindow();
    void MaxWindow();
    void ConsoleWindow();
    void SceneWindow();
    void SystemWindow();
    void MemoryWindow();
    void ScreenWindow();
    void TimeWindow();
    void ProjectWindow();
    /// The common frame of the information tabs: title, boxed scroll view of lines, buttons.
    void InfoWindow(const char* title, Engine::Vector2& scroll, const std::vector<std::string>& lines,
                    const std::function<void()>& buttons);
    void RefreshTransforms();
    void RefreshComponents();
    void ComponentColumn();
    void SelectComponent(int index);
    void RemoveSelectedComponent();
    void Search();
    void RegisterInspectors();

    int logToken = 0;
    bool hooked = false;
    double physicsUnscaledTime = 0.0;
};

}  // namespace Corvane
