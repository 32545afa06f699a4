/*
 * Edits the body's physics settings directly in its public fields. There is no enabled toggle, so
 * the content colour is left as it was.
 */
#pragma once
// DebugRigidbody: the inspector of a rigid body: gravity, kinematic and velocity.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/RigidBody.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugRigidbody : public DebugComponent<Engine::RigidBody> {
public:
    static void Reflect(Engine::TypeBuilder<DebugRigidbody>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::RigidBody)));
    }

protected:
    void OnSceneWindow(Engine::RigidBody& t) override {
        t.useGravity = Toggle(t.useGravity, " Use Gravity");
        t.isKinematic = Toggle(t.isKinematic, " Is Kinematic");
        // Assigned on every pass, edited or not, with whatever the row returns.
        t.velocity = Vector3Row("Velocity:", t.velocity);
    }
};

}  // namespace Corvane
