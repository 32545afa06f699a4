/*
 * Only reads the mesh filter and changes nothing on it. No enabled toggle is drawn, so the content
 * colour is left as it was.
 */
#pragma once
// DebugMeshFilter: the inspector of a mesh filter: its mesh and vertex count.
#include <string>

#include <corvane/debugger/DebugAttribute.h>
#include <corvane/debugger/DebugComponent.h>
#include <corvane/platform/Components/MeshFilter.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

class DebugMeshFilter : public DebugComponent<Engine::MeshFilter> {
public:
    static void Reflect(Engine::TypeBuilder<DebugMeshFilter>& type) {
        type.Attribute(DebugAttribute(typeid(Engine::MeshFilter)));
    }

protected:
    void OnSceneWindow(Engine::MeshFilter& t) override {
        // A filter may have no mesh; this line then shows "None" and the next one 0.
        Label("Mesh: " + (t.mesh ? t.mesh->name : std::string("None")));
        Label("Vertex Count: " + (t.mesh ? std::to_string(t.mesh->vertexCount) : std::string("0")));
    }
};

}  // namespace Corvane
