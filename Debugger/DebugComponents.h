#pragma once
// The inspector set: every component inspector registered in the reflection registry under the
// debugger's assembly, where the debugger looks them up by their DebugAttribute.
namespace Corvane {

inline constexpr const char* DebugInspectorAssembly = "Corvane.Debugger";

/// Registers every inspector (once; later calls do nothing).
void RegisterDebugComponents();

}  // namespace Corvane
