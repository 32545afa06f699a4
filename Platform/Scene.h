#pragma once
// Scene: a set of scene objects loaded together. The scene graph owns every scene; a scene owns
// every scene object in it (roots and children alike). Unloading a scene destroys its objects.
// Objects that must survive scene changes live in the scene graph's own "SurviveSceneChanges" scene.
#include <memory>
#include <string>
#include <vector>

#include <corvane/platform/Object.h>

namespace Engine {

class SceneObject;

class Scene final : public Object {
    struct PrivateTag {};

public:
    Scene(PrivateTag, std::string name, int buildIndex);
    ~Scene() override;

    [[nodiscard]] bool isLoaded() const { return !IsDestroyed(); }
    /// Position among the registered scenes, or -1 for scenes created at run time.
    [[nodiscard]] int buildIndex() const { return index; }
    /// Root objects in creation order (destroyed ones left out).
    [[nodiscard]] std::vector<SceneObject*> GetRootSceneObjects() const;
    [[nodiscard]] int rootCount() const { return static_cast<int>(GetRootSceneObjects().size()); }
    /// Every live object of the scene, roots and children, in creation order.
    [[nodiscard]] std::vector<SceneObject*> GetAllSceneObjects() const;

protected:
    void OnDestroyRequested() override;

private:
    friend class SceneGraph;
    friend class SceneObject;

    void Adopt(std::unique_ptr<SceneObject> object);
    std::unique_ptr<SceneObject> Release(SceneObject* object);

    std::vector<std::unique_ptr<SceneObject>> objects;
    int index;
};

}  // namespace Engine
