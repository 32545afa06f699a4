#pragma once
// Transform: position, rotation and scale of a scene object, relative to its parent, and the
// hierarchy itself (parent and ordered children). Every scene object has exactly one, created
// with it and destroyed with it. Children are owned through their scene objects by the scene;
// the pointers here are kept exact as objects are destroyed or re-parented.
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include <corvane/platform/Component.h>
#include <corvane/platform/Math/Math.h>

namespace Engine {

class Transform : public Component {
public:
    Transform() = default;

    [[nodiscard]] const Vector3& localPosition() const { return position_; }
    [[nodiscard]] const Quaternion& localRotation() const { return rotation_; }
    [[nodiscard]] const Vector3& localScale() const { return scale_; }
    void SetLocalPosition(const Vector3& value) { position_ = value; }
    void SetLocalRotation(const Quaternion& value) { rotation_ = value; }
    void SetLocalScale(const Vector3& value) { scale_ = value; }

    /// World-space position, rotation and (lossy) scale, through every parent.
    [[nodiscard]] Vector3 position() const;
    void SetPosition(const Vector3& world);
    [[nodiscard]] Quaternion rotation() const;
    void SetRotation(const Quaternion& world);
    [[nodiscard]] Vector3 globalScale() const;
    [[nodiscard]] glm::mat4 localToWorldMatrix() const;

    [[nodiscard]] Transform* parent() const { return parent_; }
    [[nodiscard]] Transform* root();
    /// Re-parents; null makes it a root of its scene. With `worldPositionStays` the world pose is
    /// kept (the local values change). Refuses cycles (an ancestor cannot become a child).
    bool SetParent(Transform* parent, bool worldPositionStays = true);
    [[nodiscard]] int childCount() const { return static_cast<int>(children_.size()); }
    [[nodiscard]] Transform* GetChild(int index) const;
    [[nodiscard]] const std::vector<Transform*>& children() const { return children_; }
    [[nodiscard]] int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    [[nodiscard]] bool IsChildOf(const Transform* ancestor) const;
    /// A descendant by name, or by a path of names separated by "/" ("Panel/Button"); null when
    /// there is none. Looks at inactive objects too.
    [[nodiscard]] Transform* Find(std::string_view path) const;

private:
    friend class SceneObject;
    friend class SceneGraph;

    Vector3 position_{0.0f};
    Quaternion rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

}  // namespace Engine
