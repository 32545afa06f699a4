#pragma once
// UIState: a panel's state. Injected button and toggle bindings ignore input while a panel is
// in Freeze; DontDestroy panels survive the UI manager's Clear.
#include <cstdint>

#include <corvane/platform/Reflection/Enum.h>

namespace Corvane {

enum class UIState : std::uint8_t { Common = 0, Freeze = 1, DontDestroy = 2 };

ENGINE_ENUM(UIState, Common, Freeze, DontDestroy)

}  // namespace Corvane
