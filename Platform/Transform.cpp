/*
 * Keeps local values in each node and derives world values by walking up the parents on every
 * call, with nothing cached. The world setters convert back through the parent's world values.
 * Re-parenting changes the parent pointer and both child lists together, then has the scene object
 * refresh its subtree.
 */
#include <corvane/platform/Transform.h>

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <corvane/platform/Scene.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {

glm::mat4 Transform::localToWorldMatrix() const {
    // Read from the right: scale applies first, then rotation, then translation.
    glm::mat4 local =
        glm::translate(glm::mat4(1.0f), position_) * glm::mat4_cast(rotation_) * glm::scale(glm::mat4(1.0f), scale_);
    return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
    if (!parent_) return position_;
    return Vector3(parent_->localToWorldMatrix() * glm::vec4(position_, 1.0f));
}

void Transform::SetPosition(const Vector3& world) {
    position_ = parent_ ? Vector3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(world, 1.0f)) : world;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * rotation_ : rotation_; }

void Transform::SetRotation(const Quaternion& world) {
    rotation_ = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

Vector3 Transform::globalScale() const { return parent_ ? parent_->globalScale() * scale_ : scale_; }

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as its own child; SetParent relies on that
    // to refuse a transform as its own parent.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

bool Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (IsDestroyed() || (parent && parent->IsDestroyed())) return false;
    if (parent == parent_) return true;
    if (parent && parent->IsChildOf(this)) return false;
    // World values are read while the old parent is still linked; after the switch they would be
    // worked out through the new one.
    const Vector3 worldPosition = position();
    const Quaternion worldRotation = rotation();
    const Vector3 worldScale = globalScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (parent_) sceneObject()->SetSceneRecursive(parent_->sceneObject()->scene());
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        const Vector3 parentScale = parent_ ? parent_->globalScale() : Vector3(1.0f);
        // Divides per axis: world scale 6 under a parent scale of 2 gives local 3. Where the
        // parent's axis is 0, the world value is taken as it is, which avoids dividing by zero.
        scale_ = Vector3(parentScale.x != 0 ? worldScale.x / parentScale.x : worldScale.x,
                         parentScale.y != 0 ? worldScale.y / parentScale.y : worldScale.y,
                         parentScale.z != 0 ? worldScale.z / parentScale.z : worldScale.z);
    }
    sceneObject()->RefreshSubtree();
    return true;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) {
        auto roots = sceneObject()->scene()->GetRootSceneObjects();
        auto it = std::find(roots.begin(), roots.end(), sceneObject());
        return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
    }
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    // Removed before clamping, so the index counts only the other siblings: moving A of A, B, C to
    // 3 clamps to 2 and gives B, C, A.
    std::erase(siblings, this);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(parent_ ? parent_->childCount() : 0); }

Transform* Transform::Find(std::string_view path) const {
    const auto slash = path.find('/');
    const auto head = path.substr(0, slash);
    for (auto* child : children_) {
        if (child->IsDestroyed() || child->sceneObject()->name() != head) continue;
        if (slash == std::string_view::npos) return child;
        // A miss below one child goes on to the next of the same name: for "Panel/Button", a
        // second Panel may hold the Button.
        if (auto* found = child->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

}  // namespace Engine
