#pragma once
// MeshFilter: which mesh a scene object shows. Meshes are shared asset records (name and vertex
// count); a filter without one shows nothing.
#include <memory>
#include <string>

#include <corvane/platform/Component.h>

namespace Engine {

struct Mesh {
    std::string name;
    int vertexCount = 0;
};

class MeshFilter : public Component {
public:
    std::shared_ptr<const Mesh> mesh;
};

}  // namespace Engine
