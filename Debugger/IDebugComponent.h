#pragma once
// IDebugComponent: the contract of a component inspector: it is given the component to show and
// draws its fields in each GUI pass. Inspectors derive from DebugComponent<T> and name the
// component type they serve with a DebugAttribute; the debugger finds them through reflection.
#include <corvane/platform/Component.h>
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane {

class IDebugComponent {
public:
    using ReflectedBases = Engine::Bases<IDebugComponent>;
    virtual ~IDebugComponent() = default;
    /// The component to inspect (one of the served type; another type is a programming error).
    virtual void SetTarget(Engine::Component* target) = 0;
    /// Draws the fields for one GUI pass.
    virtual void OnSceneWindow() = 0;
};

}  // namespace Corvane
