#pragma once
// The framework's names for the reflection marks and the registry (they live in the platform
// layer, which the registry belongs to).
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane {

using Engine::FolderAttribute;
using Engine::InjectAttribute;
using Engine::KeyAttribute;
using Reflection = Engine::Reflection;

}  // namespace Corvane
