#pragma once
// The engine's built-in component kinds in the reflection registry (assembly "Engine", full
// names "Engine.<Kind>"), so that tools can list them and add one to a scene object by type.
// Transforms are left out: an object has exactly one, made with it.
namespace Engine {

/// Registers the built-in component types (once; later calls do nothing).
void RegisterEngineComponents();

}  // namespace Engine
