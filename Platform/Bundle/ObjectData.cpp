#include <corvane/platform/Bundle/ObjectData.h>

#include <memory>

#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Scene.h>
#include <corvane/platform/SceneObject.h>

namespace Engine {
namespace {

// Deeper trees than this are refused (a hostile file must not exhaust the stack).
constexpr int MAX_DEPTH = 64;

// Gives messages such as "Player/Arm: unknown type". With an empty path, as for a root whose name
// has not been read yet, the problem stands alone.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw TemplateError(where.empty() ? what : where + ": " + what);
}

// The length is checked before any element is read, so a rotation with three numbers fails.
// Integers count as numbers: [0, 1, 0] is accepted.
template <int N>
glm::vec<N, float> ReadVector(const nlohmann::json& json, const std::string& where, const char* member) {
    if (!json.is_array() || json.size() != N)
        Fail(where, std::string(member) + " must be a list of " + std::to_string(N) + " numbers");
    glm::vec<N, float> v;
    for (int i = 0; i < N; ++i) {
        if (!json[i].is_number()) Fail(where, std::string(member) + " must be a list of numbers");
        v[i] = json[i].get<float>();
    }
    return v;
}

// The root has depth 0 and depth 64 still passes, so 65 levels are accepted and the next is
// refused. This also bounds the later recursion over trees that were read from JSON.
ObjectData Parse(const nlohmann::json& json, const std::string& parentPath, int depth) {
    if (depth > MAX_DEPTH) Fail(parentPath, "the tree is nested too deeply");
    if (!json.is_object()) Fail(parentPath, "a scene object must be a JSON object");
    ObjectData data;
    // The name comes before all other members because every later message needs it for its path.
    auto name = json.find("name");
    if (name == json.end() || !name->is_string()) Fail(parentPath, "a scene object needs a \"name\" text");
    data.name = name->get<std::string>();
    const std::string where = parentPath.empty() ? data.name : parentPath + "/" + data.name;
    // Unknown keys are errors, so a misspelt "childern" fails here instead of silently losing a
    // subtree. A new member has to be added to this list as well as read below.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "name" && it.key() != "active" && it.key() != "transform" && it.key() != "components" &&
            it.key() != "children")
            Fail(where, "unknown member \"" + it.key() + "\"");
    if (auto it = json.find("active"); it != json.end()) {
        if (!it->is_boolean()) Fail(where, "\"active\" must be true or false");
        data.active = it->get<bool>();
    }
    if (auto it = json.find("transform"); it != json.end()) {
        if (!it->is_object()) Fail(where, "\"transform\" must be an object");
        for (auto member = it->begin(); member != it->end(); ++member) {
            if (member.key() == "position") {
                data.position = ReadVector<3>(*member, where, "position");
            } else if (member.key() == "scale") {
                data.scale = ReadVector<3>(*member, where, "scale");
            } else if (member.key() == "rotation") {
                const auto q = ReadVector<4>(*member, where, "rotation");
                // The JSON order is x, y, z, w but the constructor takes w first: [0, 0, 0, 1]
                // becomes Quaternion(1, 0, 0, 0), the identity.
                data.rotation = Quaternion(q.w, q.x, q.y, q.z);
            } else {
                Fail(where, "unknown transform member \"" + member.key() + "\"");
            }
        }
    }
    if (auto it = json.find("components"); it != json.end()) {
        if (!it->is_array()) Fail(where, "\"components\" must be a list");
        for (const auto& c : *it) {
            if (!c.is_object()) Fail(where, "a component must be an object");
            auto type = c.find("type");
            if (type == c.end() || !type->is_string() || type->get_ref<const std::string&>().empty())
                Fail(where, "a component needs a \"type\" name");
            // Starts with an empty object, so leaving out "fields" and giving {} produce the same
            // data.
            ComponentData component{type->get<std::string>(), nlohmann::json::object()};
            for (auto member = c.begin(); member != c.end(); ++member)
                if (member.key() != "type" && member.key() != "fields")
                    Fail(where, "unknown component member \"" + member.key() + "\"");
            if (auto fields = c.find("fields"); fields != c.end()) {
                if (!fields->is_object()) Fail(where, component.type + ": \"fields\" must be an object");
                component.fields = *fields;
            }
            data.components.push_back(std::move(component));
        }
    }
    if (auto it = json.find("children"); it != json.end()) {
        if (!it->is_array()) Fail(where, "\"children\" must be a list");
        for (const auto& child : *it) data.children.push_back(Parse(child, where, depth + 1));
    }
    return data;
}

// A component type resolved against the registry, checked before anything is built.
struct Resolved {
    const Type* type = nullptr;
    // Points into the JSON of the ObjectData that was resolved, so that tree must outlive this
    // list and stay unchanged while it is in use.
    std::vector<std::pair<const FieldInfo*, const nlohmann::json*>> fields;
};

// Appends to `out` in the order Build reads it. For a root with components A and B and a child
// with C, the list is A, B, C. The first problem throws, leaving `out` partly filled.
void Resolve(const ObjectData& data, const std::string& parentPath, std::vector<Resolved>& out) {
    const std::string where = parentPath.empty() ? data.name : parentPath + "/" + data.name;
    for (const auto& component : data.components) {
        const Type* type = Reflection::FindType(component.type);
        if (!type) Fail(where, "unknown type \"" + component.type + "\"");
        if (!type->IsAssignableTo<Component>() && !type->IsAssignableTo<Behaviour>())
            Fail(where, "\"" + component.type + "\" is not a component type");
        // Every scene object already comes with its transform, which Build fills from the tree's
        // own position, rotation and scale.
        if (type->IsAssignableTo<Transform>())
            Fail(where, "the transform is given by \"transform\", not as a component");
        if (type->IsAbstract()) Fail(where, "\"" + component.type + "\" cannot be created (abstract)");
        Resolved resolved{type, {}};
        for (auto it = component.fields.begin(); it != component.fields.end(); ++it) {
            const FieldInfo* field = type->GetField(it.key());
            if (!field) Fail(where, component.type + " has no field \"" + it.key() + "\"");
            if (!field->IsSerializable()) Fail(where, component.type + "." + it.key() + " has no data form");
            resolved.fields.emplace_back(field, &it.value());
        }
        out.push_back(std::move(resolved));
    }
    for (const auto& child : data.children) Resolve(child, where, out);
}

// Builds `data` below `parent` (or as a root of `scene`), consuming resolved components in the
// order Resolve produced them. `created` receives the object before anything can fail below it.
void Build(const ObjectData& data, Transform* parent, Scene* scene, const std::string& name,
           const std::vector<Resolved>& resolved, std::size_t& next, const std::string& where, bool isRoot,
           SceneObject*& created) {
    // A given parent wins over `scene`; the scene counts only for a root without a parent.
    SceneObject* object = parent ? SceneObject::Create(name, parent) : SceneObject::CreateInScene(name, scene);
    created = object;
    // The root stays inactive until the whole tree is built, so no behaviour wakes up early.
    object->SetActive(isRoot ? false : data.active);
    auto* transform = object->transform();
    transform->SetLocalPosition(data.position);
    transform->SetLocalRotation(data.rotation);
    transform->SetLocalScale(data.scale);
    for (std::size_t i = 0; i < data.components.size(); ++i) {
        // Must advance exactly once per component, or every later component in the tree would get
        // another one's type and fields.
        const Resolved& r = resolved[next++];
        // Tries the same two bases that Resolve accepts. Null from both is found only now, when
        // part of the tree may already exist, so the caller has to clean up.
        std::unique_ptr<Component> component = r.type->CreateInstance<Component>();
        if (!component) component = r.type->CreateInstance<Behaviour>();
        if (!component) Fail(where, "\"" + r.type->FullName() + "\" cannot be created");
        // The cast to void* yields the start of the most derived object, which can differ from the
        // Component pointer under multiple inheritance. It thus matches the concrete type given
        // beside it.
        const ObjectRef ref{r.type, dynamic_cast<void*>(component.get())};
        for (const auto& [field, value] : r.fields) {
            // Any standard exception from a conversion is rethrown as TemplateError with path,
            // type and field, so the bad value can be found in a large tree.
            try {
                field->FromJson(ref, *value);
            } catch (const std::exception& e) {
                Fail(where, r.type->FullName() + "." + field->Name() + ": " + e.what());
            }
        }
        // Fields are set before attaching, so the object receives a component that already holds
        // its data. Until here the unique_ptr frees it if a field throws.
        object->AddComponent(std::move(component));
    }
    for (const auto& child : data.children) {
        // Children hang below the root, and Instantiate destroys only the root on failure, so
        // their pointers are not needed.
        SceneObject* ignored = nullptr;
        Build(child, transform, nullptr, child.name, resolved, next, where + "/" + child.name, false, ignored);
    }
}

}  // namespace

ObjectData ObjectData::FromJson(const nlohmann::json& json) { return Parse(json, "", 0); }

// Members equal to the struct's defaults are left out, and FromJson fills the same defaults back
// in. An untouched object named "A" becomes just {"name": "A"}.
nlohmann::json ObjectData::ToJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["name"] = name;
    if (!active) json["active"] = false;
    nlohmann::json transform = nlohmann::json::object();
    if (position != Vector3(0.0f)) transform["position"] = {position.x, position.y, position.z};
    // Written with w last, the order Parse expects.
    if (rotation != Quaternion(1.0f, 0.0f, 0.0f, 0.0f))
        transform["rotation"] = {rotation.x, rotation.y, rotation.z, rotation.w};
    if (scale != Vector3(1.0f)) transform["scale"] = {scale.x, scale.y, scale.z};
    if (!transform.empty()) json["transform"] = transform;
    if (!components.empty()) {
        auto& list = json["components"] = nlohmann::json::array();
        for (const auto& c : components) {
            nlohmann::json entry{{"type", c.type}};
            if (!c.fields.empty()) entry["fields"] = c.fields;
            list.push_back(entry);
        }
    }
    if (!children.empty()) {
        auto& list = json["children"] = nlohmann::json::array();
        for (const auto& child : children) list.push_back(child.ToJson());
    }
    return json;
}

// Runs the lookup and drops the result. Field values are not converted, so text given for a number
// field passes here and fails in Instantiate.
void ObjectData::Check() const {
    std::vector<Resolved> resolved;
    Resolve(*this, "", resolved);
}

void SceneData::Check() const {
    for (const auto& object : objects) object.Check();
}

// Resolving comes before the try block: an unknown type throws while nothing has been created and
// there is nothing to undo.
SceneObject* ObjectData::Instantiate(Transform* parent, Scene* scene, const std::string* rootName) const {
    std::vector<Resolved> resolved;
    Resolve(*this, "", resolved);
    std::size_t next = 0;
    SceneObject* root = nullptr;
    try {
        // The error path starts with the template's own name even when `rootName` differs, so a
        // copy called "Player(Clone)" is reported as "Player".
        Build(*this, parent, scene, rootName ? *rootName : name, resolved, next, name, true, root);
    } catch (...) {
        Object::Destroy(root);  // nothing of a failed template stays behind
        throw;
    }
    // Build left the root inactive; the stored flag is applied only now that the tree is complete.
    // A template saved as inactive stays inactive.
    root->SetActive(active);
    return root;
}

// A missing "objects" member gives an empty scene. Each root is parsed with an empty path, so
// messages start with that root's name.
SceneData SceneData::FromJson(const nlohmann::json& json) {
    if (!json.is_object()) throw TemplateError("a scene must be a JSON object");
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "objects") throw TemplateError("unknown scene member \"" + it.key() + "\"");
    SceneData data;
    auto objects = json.find("objects");
    if (objects == json.end()) return data;
    if (!objects->is_array()) throw TemplateError("\"objects\" must be a list");
    for (const auto& object : *objects) data.objects.push_back(ObjectData::FromJson(object));
    return data;
}

// Unlike the optional members of an object, "objects" is written even when the list is empty.
nlohmann::json SceneData::ToJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& object : objects) list.push_back(object.ToJson());
    return nlohmann::json{{"objects", list}};
}

// Roots are resolved, built and activated one after another, so an earlier root can be active
// before a later one exists. If the third of three fails, its own Instantiate removes it and the
// handler here destroys the first two.
void SceneData::Instantiate(Scene& scene) const {
    std::vector<SceneObject*> built;
    try {
        for (const auto& object : objects) built.push_back(object.Instantiate(nullptr, &scene));
    } catch (...) {
        for (auto* object : built) Object::Destroy(object);
        throw;
    }
}

}  // namespace Engine
