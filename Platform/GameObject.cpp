/*
 * Creates game objects, keeps their component lists and walks their hierarchy for activation,
 * scene moves, lookup and destruction. The scene owns each object through a unique_ptr, while the
 * object owns its components, and parent and child links between transforms are plain pointers.
 * Creation therefore hands the object to a scene, and moving or destroying it starts by taking
 * that ownership back with Release. Walks that can run other code first copy their targets into
 * handles, because that code may change the lists being walked.
 */
#include "Platform/GameObject.h"

#include <algorithm>

#include "Platform/Handle.h"
#include "Platform/Scene.h"
#include "Platform/SceneGraph.h"

namespace Engine {

// The raw transform pointer is taken before ownership moves into the component list, where the
// transform becomes the first entry. The parameter name has been moved from by then, so the
// transform copies the stored name.
GameObject::GameObject(PrivateTag, std::string name, std::unique_ptr<Transform> transform) {
    SetName(std::move(name));
    transform_ = transform.get();
    transform_->owner = this;
    transform_->SetName(this->name());
    components.push_back(std::move(transform));
}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    return Make(std::move(name), std::make_unique<Transform>(), parent, nullptr);
}

GameObject* GameObject::CreateInScene(std::string name, Scene* scene) {
    return Make(std::move(name), std::make_unique<Transform>(), nullptr, scene);
}

GameObject* GameObject::Make(std::string name, std::unique_ptr<Transform> transform, Transform* parent, Scene* scene) {
    // A destroyed parent counts as no parent, so the object becomes a root instead of hanging
    // under a dying one.
    if (parent && parent->IsDestroyed()) parent = nullptr;
    // A live parent decides the scene and the scene argument is then ignored, which keeps parent
    // and child in one scene. Without a parent, a null or destroyed scene falls back to the
    // creation scene.
    Scene* target =
        parent ? parent->gameObject()->scene() : (scene && !scene->IsDestroyed() ? scene : SceneGraph::CreationScene());
    auto object = std::make_unique<GameObject>(PrivateTag{}, std::move(name), std::move(transform));
    GameObject* raw = object.get();
    raw->ownerScene = target;
    target->Adopt(std::move(object));
    // Both directions of the link are set together; OnDestroyRequested relies on them agreeing.
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
    }
    return raw;
}

// Climbs parent by parent and stops at the first inactive or destroyed ancestor, so the cost grows
// with depth.
bool GameObject::activeInHierarchy() const {
    if (!isActive || IsDestroyed()) return false;
    auto* parent = transform_->parent();
    return !parent || parent->gameObject()->activeInHierarchy();
}

void GameObject::SetActive(bool value) {
    if (isActive == value || IsDestroyed()) return;
    // Stored before the refresh, so code run by it already sees the new state.
    isActive = value;
    RefreshSubtree();
}

bool GameObject::survivesSceneChanges() const {
    return ownerScene && ownerScene == SceneGraph::dontDestroyOnLoadScene();
}

void GameObject::DontDestroyOnLoad() { SceneGraph::DontDestroyOnLoad(this); }

void GameObject::Attach(std::unique_ptr<Component> component) {
    component->owner = this;
    auto* behaviour = dynamic_cast<Behaviour*>(component.get());
    // The component is listed and has its owner before Refresh runs, since Refresh may call code
    // that looks it up.
    components.push_back(std::move(component));
    if (behaviour) behaviour->Refresh();
}

std::unique_ptr<Component> GameObject::Detach(Component* component) {
    auto it =
        std::find_if(components.begin(), components.end(), [component](const auto& c) { return c.get() == component; });
    if (it == components.end()) return nullptr;
    // Ownership is moved out first, so erase removes only an empty pointer and the caller receives
    // the component alive.
    auto owned = std::move(*it);
    components.erase(it);
    return owned;
}

void GameObject::RefreshSubtree() {
    // Moments may add, remove or destroy anything; walk handles taken beforehand.
    std::vector<Handle<Behaviour>> behaviours;
    for (const auto& c : components)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.emplace_back(b);
    // Children are collected before any behaviour runs, so those added by a moment are not visited
    // here. After the first Refresh only these local lists are used, not the object's members.
    std::vector<Handle<GameObject>> children;
    for (auto* child : transform_->children()) children.emplace_back(child->gameObject());
    for (auto& b : behaviours)
        if (auto* live = b.get()) live->Refresh();
    for (auto& child : children)
        if (auto* live = child.get()) live->RefreshSubtree();
}

std::vector<Component*> GameObject::GetAllComponents() const {
    std::vector<Component*> all;
    for (const auto& c : components)
        if (!c->IsDestroyed()) all.push_back(c.get());
    return all;
}

void GameObject::SetSceneRecursive(Scene* scene) {
    if (ownerScene != scene) {
        // The local pointer keeps the object alive between leaving one scene and entering the
        // other.
        auto owned = ownerScene->Release(this);
        scene->Adopt(std::move(owned));
        ownerScene = scene;
    }
    for (auto* child : transform_->children()) child->gameObject()->SetSceneRecursive(scene);
}

GameObject* GameObject::Find(std::string_view name) {
    // A name with a slash is a path: "A/B/C" looks for an active root "A" and then asks its
    // transform for "B/C". If that fails or the result is inactive, the search goes on with the
    // next root of the same name.
    const auto slash = name.find('/');
    if (slash != std::string_view::npos) {
        const auto rootName = name.substr(0, slash);
        const auto rest = name.substr(slash + 1);
        for (auto* scene : SceneGraph::LoadedScenes())
            for (auto* root : scene->GetRootGameObjects())
                if (root->activeInHierarchy() && root->name() == rootName)
                    if (auto* found = root->transform()->Find(rest); found && found->gameObject()->activeInHierarchy())
                        return found->gameObject();
        return nullptr;
    }
    for (auto* scene : SceneGraph::LoadedScenes())
        for (auto* go : scene->GetAllGameObjects())
            if (go->activeInHierarchy() && go->name() == name) return go;
    return nullptr;
}

void GameObject::OnDestroyRequested() {
    // Each child erases itself from children_ when it runs this method, so the loop needs its own
    // list.
    std::vector<Handle<GameObject>> children;
    for (auto* child : transform_->children()) children.emplace_back(child->gameObject());
    for (auto& child : children) Object::Destroy(child.get());
    // Later components first, as they were added on top of the earlier ones.
    std::vector<Handle<Component>> owned;
    // With the transform, A and B added in that order, B is destroyed before A. The transform is
    // left out and only marked below, because it is still needed for unlinking.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if (it->get() != transform_) owned.emplace_back(it->get());
    for (auto& c : owned) Object::Destroy(c.get());
    for (auto& c : components) c->MarkDestroyed();
    MarkDestroyed();
    if (auto* parent = transform_->parent_) {
        std::erase(parent->children_, transform_);
        transform_->parent_ = nullptr;
    }
    // Giving up ownership comes last, after every step that uses the object's members.
    if (ownerScene) Bury(ownerScene->Release(this));
}

}  // namespace Engine
