#pragma once
// IEntity: anything living on a scene object that can own framework components (the global
// manager, the hot-update entry, entities, UI panels, network classes). It gives its transform
// and its scene object; it owns neither. A behaviour that implements it forwards to its own:
//     Engine::Transform* transform() const override { return Behaviour::transform(); }
//     Engine::SceneObject* sceneObject() const override { return Behaviour::sceneObject(); }
namespace Engine {
class SceneObject;
class Transform;
}  // namespace Engine

namespace Corvane::Interface {

class IEntity {
public:
    virtual ~IEntity() = default;
    [[nodiscard]] virtual Engine::Transform* transform() const = 0;
    [[nodiscard]] virtual Engine::SceneObject* sceneObject() const = 0;
};

}  // namespace Corvane::Interface
