#pragma once
// ObjectData: a scene-object tree as data (name, active flag, local transform, components named
// by their reflected type with field values in the registry's JSON form, children). Templates
// and scenes in bundles are stored this way; Instantiate builds live scene objects from it through
// the reflection registry. The JSON form:
//
//     {"name": "Player", "active": true,
//      "transform": {"position": [0, 1, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
//      "components": [{"type": "Game.PlayerController", "fields": {"speed": 4.5}}],
//      "children": [ ...more objects... ]}
//
// Every member but "name" is optional; rotation is (x, y, z, w). Plain values, no ownership.
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/platform/Math/Math.h>

namespace Engine {

class Scene;
class SceneObject;
class Transform;

/// A template or scene that cannot be read or built (bad structure, unknown type or field,
/// a field value of the wrong form). The message names the object path and the problem.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ComponentData {
    std::string type;  // full reflected name, e.g. "Game.PlayerController"
    nlohmann::json fields = nlohmann::json::object();
};

struct ObjectData {
    std::string name;
    bool active = true;
    Vector3 position{0.0f};
    Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 scale{1.0f};
    std::vector<ComponentData> components;
    std::vector<ObjectData> children;

    /// Reads the JSON form; throws TemplateError on a bad structure (values of fields are checked
    /// when instantiating, against the registry).
    static ObjectData FromJson(const nlohmann::json& json);
    /// The JSON form (canonical: the same tree always gives the same text).
    [[nodiscard]] nlohmann::json ToJson() const;

    /// Checks every component type and field name against the registry (what Instantiate checks
    /// before building). Throws TemplateError.
    void Check() const;
    /// Builds the tree: a new root object under `parent` (or a root of `scene`, or of the active
    /// scene when both are null), named `rootName` when given. Every type and field is checked
    /// before anything is created; a value that does not fit its field destroys what was built.
    /// Behaviours run their creation moments once the whole tree exists. Throws TemplateError.
    SceneObject* Instantiate(Transform* parent = nullptr, Scene* scene = nullptr,
                             const std::string* rootName = nullptr) const;
};

/// A scene as data: its root objects in order. JSON: {"objects": [ ... ]}.
struct SceneData {
    std::vector<ObjectData> objects;

    static SceneData FromJson(const nlohmann::json& json);
    [[nodiscard]] nlohmann::json ToJson() const;
    /// Builds every root object into `scene`. Throws TemplateError (objects built so far are
    /// destroyed).
    void Instantiate(Scene& scene) const;
    void Check() const;
};

}  // namespace Engine
