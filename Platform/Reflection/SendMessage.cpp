/*
 * Both overloads go through Send, which snapshots the target's behaviours, then takes each one's
 * run-time type, finds the method by name and invokes it.
 */
#include <corvane/platform/Reflection/SendMessage.h>

#include <span>

#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

namespace {

int Send(SceneObject& target, std::string_view methodName, std::span<const std::any> args) {
    // Handles: a receiver may destroy other behaviours (or the object) while we go.
    std::vector<Handle<Behaviour>> receivers;
    for (auto* behaviour : target.GetComponents<Behaviour>()) receivers.emplace_back(behaviour);
    int called = 0;
    for (const auto& handle : receivers) {
        Behaviour* behaviour = handle.get();
        if (!behaviour) continue;
        ObjectRef ref = Ref(*behaviour);
        if (!ref) continue;
        // The nearest method with this name is the only one tried: if its parameters do not match,
        // a base class method of the same name is not called instead.
        const MethodInfo* method = ref.type->GetMethod(methodName);
        if (method && method->Invoke(ref, args)) ++called;
    }
    return called;
}

}  // namespace

int SendMessage(SceneObject& target, std::string_view methodName) { return Send(target, methodName, {}); }

int SendMessage(SceneObject& target, std::string_view methodName, const std::any& argument) {
    // The span borrows the argument; Send finishes before it goes away.
    return Send(target, methodName, std::span<const std::any>(&argument, 1));
}

}  // namespace Engine
