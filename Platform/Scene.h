#pragma once
// Scene: a set of scene objects loaded together. The scene graph owns every scene; a scene owns
// every scene object in it (roots and children alike). Unloading a scene destroys its objects.
// Objects that must survive scene changes live in the scene graph's own "DontDestroyOnLoad" scene.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Object.h"

namespace Engine {

class GameObject;

class Scene final : public Object {
    struct PrivateTag {};

public:
    Scene(PrivateTag, std::string name, int buildIndex);
    ~Scene() override;

    [[nodiscard]] bool isLoaded() const { return !IsDestroyed(); }
    /// Position among the registered scenes, or -1 for scenes created at run time.
    [[nodiscard]] int buildIndex() const { return index; }
    /// Root objects in creation order (destroyed ones left out).
    [[nodiscard]] std::vector<GameObject*> GetRootGameObjects() const;
    [[nodiscard]] int rootCount() const { return static_cast<int>(GetRootGameObjects().size()); }
    /// Every live object of the scene, roots and children, in creation order.
    [[nodiscard]] std::vector<GameObject*> GetAllGameObjects() const;

protected:
    void OnDestroyRequested() override;

private:
    friend class SceneGraph;
    friend class GameObject;

    void Adopt(std::unique_ptr<GameObject> object);
    std::unique_ptr<GameObject> Release(GameObject* object);

    std::vector<std::unique_ptr<GameObject>> objects;
    int index;
};

}  // namespace Engine
