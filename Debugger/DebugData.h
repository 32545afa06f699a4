#pragma once
// DebugData: one captured log message as the console lists it.
#include <string>

#include <corvane/platform/Log.h>

namespace Corvane {

struct DebugData {
    Engine::LogLevel type = Engine::LogLevel::Info;
    std::string message;
    /// Local wall-clock time of capture, "HH:mm:ss".
    std::string dateTime;
    /// The list line: " [time] [type] message".
    std::string showTitle;
    std::string stackTrace;
};

}  // namespace Corvane
