#pragma once
// SceneReference<T>: how a scene-side type (a transform, a scene object) is referenced on the
// wire: through the network-object component on the same scene object. The scene layer
// specialises it for its types with
//   static constexpr const char* Kind;                      // "Transform", "SceneObject", ...
//   static NetworkObject* NetworkObjectOf(const T&);        // the component on the scene object, or none
//   static T* FromNetworkObject(NetworkObject&);           // the object's transform / scene object
//   static std::string Describe(const T&);                 // for the warning
// and registers it with ObjectCodecs::RegisterSceneReference<T>().
namespace Corvane::Net {

template <class T>
struct SceneReference;

template <class T>
concept SceneReferenceType = requires {
    SceneReference<T>::Kind;
};

}  // namespace Corvane::Net
