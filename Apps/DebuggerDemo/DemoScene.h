#pragma once
// The demo's small scene: a camera, a light, a player, a crate, effects and a UI canvas, one of
// each component kind the debugger inspects, plus a behaviour that writes log traffic.
namespace DebuggerDemo {

/// Builds the scene into the active scene.
void BuildScene();

}  // namespace DebuggerDemo
