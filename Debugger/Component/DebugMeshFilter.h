#pragma once
// DebugMeshFilter: the inspector of a mesh filter: its mesh and vertex count.
#include <string>

#include "Debugger/DebugAttribute.h"
#include "Debugger/DebugComponent.h"
#include "Platform/Components/MeshFilter.h"
#include "Platform/Reflection/TypeBuilder.h"

namespace Corvane {

class DebugMeshFilter : public DebugComponent<Engine::MeshFilter> {
public:
    static void Reflect(Engine::TypeBuilder<DebugMeshFilter>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::MeshFilter)));
    }

protected:
    void OnSceneWindow(Engine::MeshFilter& t) override {
        Label("Mesh: " + (t.mesh ? t.mesh->name : std::string("None")));
        Label("Vertex Count: " + (t.mesh ? std::to_string(t.mesh->vertexCount) : std::string("0")));
    }
};

}  // namespace Corvane
