#pragma once
// SceneTemplate: a scene-object template taken out of a bundle. The template itself is shared
// (loading it again gives the same object); Instantiate builds a new live copy each time, named
// after the template followed by "(Clone)". Owned by the data-object store.
#include <string>

#include <corvane/platform/Bundle/ObjectData.h>
#include <corvane/platform/DataObject.h>

namespace Engine {

class SceneTemplate final : public DataObject {
public:
    SceneTemplate(std::string name, ObjectData data) : tree(std::move(data)) { SetName(std::move(name)); }

    [[nodiscard]] const ObjectData& data() const { return tree; }
    /// A new copy below `parent` (a root of the active scene when null). Throws TemplateError.
    SceneObject* Instantiate(Transform* parent = nullptr) const {
        const std::string copyName = name() + "(Clone)";
        return tree.Instantiate(parent, nullptr, &copyName);
    }

private:
    ObjectData tree;
};

}  // namespace Engine
