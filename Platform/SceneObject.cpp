/*
 * Creates scene objects, keeps their components, tree links and owning scene in step, and takes
 * them apart again. The creation functions meet in Make, which chooses the scene, gives it
 * ownership and then links the parent. Changes of activity and added behaviours lead to Refresh,
 * which may run code that alters the tree, so loops around it walk handles. Destruction works from
 * the children up to the object itself, which then leaves its parent and its scene.
 */
#include <corvane/platform/SceneObject.h>

#include <algorithm>

#include <corvane/platform/Handle.h>
#include <corvane/platform/Scene.h>
#include <corvane/platform/SceneGraph.h>

namespace Engine {

SceneObject::SceneObject(PrivateTag, std::string name, std::unique_ptr<Transform> transform) {
    SetName(std::move(name));
    // The raw pointer stays valid after the move below, because only ownership changes hands. The
    // transform goes in first, which GetAllComponents relies on for its order.
    transform_ = transform.get();
    transform_->owner = this;
    // Reads the stored name, as the parameter has already been moved from.
    transform_->SetName(this->name());
    components.push_back(std::move(transform));
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, Transform* parent) {
    return Make(std::move(name), std::make_unique<Transform>(), parent, nullptr);
}

SceneObject* SceneObject::CreateInScene(std::string name, Scene* scene) {
    return Make(std::move(name), std::make_unique<Transform>(), nullptr, scene);
}

SceneObject* SceneObject::Make(std::string name, std::unique_ptr<Transform> transform, Transform* parent,
                               Scene* scene) {
    // A destroyed parent counts as none, so the object becomes a root.
    if (parent && parent->IsDestroyed()) parent = nullptr;
    // A live parent decides the scene, which keeps a tree within one scene. Without one, a live
    // requested scene is used, and otherwise the scene being built or the active one.
    Scene* target = parent ? parent->sceneObject()->scene()
                           : (scene && !scene->IsDestroyed() ? scene : SceneGraph::CreationScene());
    auto object = std::make_unique<SceneObject>(PrivateTag{}, std::move(name), std::move(transform));
    SceneObject* raw = object.get();
    raw->ownerScene = target;
    target->Adopt(std::move(object));
    if (parent) {
        // Both directions are set together; OnDestroyRequested undoes both.
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_);
    }
    return raw;
}

bool SceneObject::activeInTree() const {
    if (!isActive || IsDestroyed()) return false;
    auto* parent = transform_->parent();
    // Every ancestor must be active too: a child with its own flag set under an inactive root
    // gives false.
    return !parent || parent->sceneObject()->activeInTree();
}

void SceneObject::SetActive(bool value) {
    // Setting the same value again does nothing, so behaviours are not refreshed needlessly.
    if (isActive == value || IsDestroyed()) return;
    isActive = value;
    RefreshSubtree();
}

bool SceneObject::survivesSceneChanges() const { return ownerScene && ownerScene == SceneGraph::survivorScene(); }

void SceneObject::SurviveSceneChanges() { SceneGraph::SurviveSceneChanges(this); }

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    // A refused component is freed, since this function took ownership of it.
    if (!component || dynamic_cast<Transform*>(component.get())) return nullptr;
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    component->owner = this;
    // The cast comes before the move, which leaves the pointer empty. Refresh waits until the
    // component has its owner and its place in the list, so that code it runs can find both.
    auto* behaviour = dynamic_cast<Behaviour*>(component.get());
    components.push_back(std::move(component));
    if (behaviour) behaviour->Refresh();
}

std::unique_ptr<Component> SceneObject::Detach(Component* component) {
    auto it =
        std::find_if(components.begin(), components.end(), [component](const auto& c) { return c.get() == component; });
    if (it == components.end()) return nullptr;
    auto owned = std::move(*it);
    components.erase(it);
    return owned;
}

void SceneObject::RefreshSubtree() {
    // Moments may add, remove or destroy anything; walk handles taken beforehand.
    std::vector<Handle<Behaviour>> behaviours;
    for (const auto& c : components)
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.emplace_back(b);
    std::vector<Handle<SceneObject>> children;
    for (auto* child : transform_->children()) children.emplace_back(child->sceneObject());
    // The object's own behaviours are refreshed before those of its children, and anything
    // destroyed on the way is skipped.
    for (auto& b : behaviours)
        if (auto* live = b.get()) live->Refresh();
    for (auto& child : children)
        if (auto* live = child.get()) live->RefreshSubtree();
}

std::vector<Component*> SceneObject::GetAllComponents() const {
    std::vector<Component*> all;
    for (const auto& c : components)
        if (!c->IsDestroyed()) all.push_back(c.get());
    return all;
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    // A scene owns each object separately, so every descendant is moved one by one. Parents are
    // appended to the new scene's list before their children.
    if (ownerScene != scene) {
        auto owned = ownerScene->Release(this);
        scene->Adopt(std::move(owned));
        ownerScene = scene;
    }
    for (auto* child : transform_->children()) child->sceneObject()->SetSceneRecursive(scene);
}

SceneObject* SceneObject::Find(std::string_view name) {
    // The path splits at the first slash: "Root/Arm/Hand" gives the root name "Root" and leaves
    // "Arm/Hand" for the transform to search. If one root has no match, other roots with the same
    // name are still tried.
    const auto slash = name.find('/');
    if (slash != std::string_view::npos) {
        const auto rootName = name.substr(0, slash);
        const auto rest = name.substr(slash + 1);
        for (auto* scene : SceneGraph::LoadedScenes())
            for (auto* root : scene->GetRootSceneObjects())
                if (root->activeInTree() && root->name() == rootName)
                    if (auto* found = root->transform()->Find(rest); found && found->sceneObject()->activeInTree())
                        return found->sceneObject();
        return nullptr;
    }
    // A plain name matches at any depth, in creation order within a scene, with the survivor scene
    // searched last.
    for (auto* scene : SceneGraph::LoadedScenes())
        for (auto* go : scene->GetAllSceneObjects())
            if (go->activeInTree() && go->name() == name) return go;
    return nullptr;
}

void SceneObject::OnDestroyRequested() {
    // Each destroyed child erases itself from this object's child list, so the loop needs its own
    // copy.
    std::vector<Handle<SceneObject>> children;
    for (auto* child : transform_->children()) children.emplace_back(child->sceneObject());
    for (auto& child : children) Object::Destroy(child.get());
    // Later components first, as they were added on top of the earlier ones.
    std::vector<Handle<Component>> owned;
    // Components A, B and C are destroyed as C, B, A. The transform is held back because the steps
    // below still use it.
    for (auto it = components.rbegin(); it != components.rend(); ++it)
        if (it->get() != transform_) owned.emplace_back(it->get());
    for (auto& c : owned) Object::Destroy(c.get());
    // Covers the transform, which was left out above.
    for (auto& c : components) c->MarkDestroyed();
    MarkDestroyed();
    if (auto* parent = transform_->parent_) {
        std::erase(parent->children_, transform_);
        transform_->parent_ = nullptr;
    }
    // The scene gives up ownership only now, so the object stays owned through all the steps
    // before.
    if (ownerScene) Bury(ownerScene->Release(this));
}

}  // namespace Engine
