#pragma once
// UILayer: the five layer containers of the UI canvas a panel is placed in.
#include <cstdint>

#include <corvane/platform/Reflection/Enum.h>

namespace Corvane {

enum class UILayer : std::uint8_t { Bottom = 0, Normal = 1, Middle = 2, Height = 3, Ignore = 4 };

ENGINE_ENUM(UILayer, Bottom, Normal, Middle, Height, Ignore)

}  // namespace Corvane
