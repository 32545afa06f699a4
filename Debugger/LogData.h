#pragma once
// LogData: the console's record of one log type: how many messages arrived since the last clear,
// whether entries of the type are listed, its label and its colour. Owned by the debugger.
#include <string>

#include <corvane/platform/Math/Math.h>

namespace Corvane {

class LogData {
public:
    std::int32_t count = 0;
    bool show = true;
    std::string text;
    Engine::Color color;
};

}  // namespace Corvane
