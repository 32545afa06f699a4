#include "Platform/Scene.h"

#include <algorithm>

#include "Platform/GameObject.h"
#include "Platform/SceneGraph.h"

namespace Engine {

Scene::Scene(PrivateTag, std::string name, int buildIndex) : index(buildIndex) { SetName(std::move(name)); }

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    for (const auto& go : objects)
        if (!go->IsDestroyed() && !go->transform()->parent()) roots.push_back(go.get());
    return roots;
}

std::vector<GameObject*> Scene::GetAllGameObjects() const {
    std::vector<GameObject*> all;
    all.reserve(objects.size());
    for (const auto& go : objects)
        if (!go->IsDestroyed()) all.push_back(go.get());
    return all;
}

void Scene::Adopt(std::unique_ptr<GameObject> object) { objects.push_back(std::move(object)); }

std::unique_ptr<GameObject> Scene::Release(GameObject* object) {
    auto it = std::find_if(objects.begin(), objects.end(), [object](const auto& p) { return p.get() == object; });
    if (it == objects.end()) return nullptr;
    auto owned = std::move(*it);
    objects.erase(it);
    return owned;
}

void Scene::OnDestroyRequested() { SceneGraph::DestroyScene(this); }

}  // namespace Engine
