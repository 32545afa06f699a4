#pragma once
// Sending a message by name: calls the method registered under that name on every live
// behaviour of a scene object whose reflected type has one (own or inherited), in component
// order. Behaviours of unregistered types, and methods whose parameters do not match the
// arguments, are skipped.
#include <any>
#include <string_view>

namespace Engine {

class SceneObject;

/// Returns how many behaviours received the message.
int SendMessage(SceneObject& target, std::string_view methodName);
int SendMessage(SceneObject& target, std::string_view methodName, const std::any& argument);

}  // namespace Engine
