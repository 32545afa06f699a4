#pragma once
// NetworkEntity: a network behaviour that is also a framework entity: it can own framework
// components (created on demand, destroyed with it) and have its marked fields injected when it
// is created. Derived classes that override OnCreate or OnDestroy call the base first.
#include <corvane/framework/BaseKit/IEntity.h>
#include <corvane/net/objects/NetworkBehaviour.h>

namespace Corvane::Net {

class NetworkEntity : public NetworkBehaviour, public Interface::IEntity {
public:
    [[nodiscard]] Engine::Transform* transform() const override { return Engine::Component::transform(); }
    [[nodiscard]] Engine::SceneObject* sceneObject() const override { return Engine::Component::sceneObject(); }
    void CorvaneProcessor() {}

protected:
    /// Injects the marked fields.
    void OnCreate() override;
    /// Destroys this entity's framework components (nothing once the application quits).
    void OnDestroy() override;
};

}  // namespace Corvane::Net
