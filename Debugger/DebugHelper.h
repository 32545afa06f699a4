#pragma once
// DebugHelper: the debugger window's tabs. The values are fixed; the tab bar shows them in the
// order the debugger registers them (Console, Scene, System, Memory, Screen, Time, Project).
#include <cstdint>

#include <corvane/platform/Reflection/Enum.h>

namespace Corvane {

enum class DebugHelper : std::int32_t {
    Console = 0,
    Scene = 1,
    System = 2,
    Project = 3,
    Memory = 4,
    Screen = 5,
    Time = 6
};
ENGINE_ENUM(DebugHelper, Console, Scene, System, Project, Memory, Screen, Time)

}  // namespace Corvane
