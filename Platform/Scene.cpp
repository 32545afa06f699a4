/*
 * Keeps a scene's objects in an owning list and hands out separate vectors of raw pointers to the
 * live ones. Objects enter through Adopt and leave through Release, so ownership can move between
 * scenes while the object stays at the same address. A destroy request on the scene is passed to
 * the scene graph.
 */
#include <corvane/platform/Scene.h>

#include <algorithm>

#include <corvane/platform/SceneGraph.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

Scene::Scene(PrivateTag, std::string name, int buildIndex) : index(buildIndex) { SetName(std::move(name)); }

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::GetRootSceneObjects() const {
    std::vector<SceneObject*> roots;
    for (const auto& go : objects)
        if (!go->IsDestroyed() && !go->transform()->parent()) roots.push_back(go.get());
    return roots;
}

std::vector<SceneObject*> Scene::GetAllSceneObjects() const {
    std::vector<SceneObject*> all;
    all.reserve(objects.size());
    for (const auto& go : objects)
        if (!go->IsDestroyed()) all.push_back(go.get());
    return all;
}

void Scene::Adopt(std::unique_ptr<SceneObject> object) { objects.push_back(std::move(object)); }

std::unique_ptr<SceneObject> Scene::Release(SceneObject* object) {
    // A pointer this scene does not hold gives null and leaves the list unchanged.
    auto it = std::find_if(objects.begin(), objects.end(), [object](const auto& p) { return p.get() == object; });
    if (it == objects.end()) return nullptr;
    auto owned = std::move(*it);
    objects.erase(it);
    return owned;
}

void Scene::OnDestroyRequested() { SceneGraph::DestroyScene(this); }

}  // namespace Engine
