#pragma once
// ObjectCodecs: the codecs of references to networked things (network objects, behaviours,
// behaviour values, transforms and scene objects), which travel as object ids resolved through
// NetworkUtils::GetNetworkObject (in the session whose message is being decoded). They live with the types they reference; the wire layer below
// only knows their slots. Including this header adds them to the start-up fill of
// NetworkGenerator; include it wherever a message or call declares such a field, so that its
// codec is called directly rather than through the slot.
#include <cstdint>
#include <string>
#include <type_traits>

#include <corvane/net/objects/NetworkValue.h>
#include <corvane/net/objects/SceneReference.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/net/wire/ValueCodec.h>

namespace Corvane::Net {

class NetworkObject;
class NetworkBehaviour;

class ObjectCodecs {
public:
    /// Absent → 0; else its objectId (an object whose id is 0 warns and writes 0).
    static void WriteNetworkObject(NetworkWriter& writer, const NetworkObject* value);
    static NetworkObject* ReadNetworkObject(NetworkReader& reader);
    /// Absent → 0; else objectId, then the behaviour's index on its object.
    static void WriteNetworkBehaviour(NetworkWriter& writer, const NetworkBehaviour* value);
    static NetworkBehaviour* ReadNetworkBehaviour(NetworkReader& reader);
    template <class T>
    static T* ReadNetworkBehaviour(NetworkReader& reader) {
        return dynamic_cast<T*>(ReadNetworkBehaviour(reader));
    }
    /// The layout of WriteNetworkBehaviour, left unresolved.
    static NetworkValue ReadNetworkValue(NetworkReader& reader);

    /// A transform or scene object, as the id of the network object on its scene object.
    template <SceneReferenceType T>
    static void WriteSceneReference(NetworkWriter& writer, const T* value) {
        if (!value) {
            writer.WriteUInt(0);
            return;
        }
        const NetworkObject* object = SceneReference<T>::NetworkObjectOf(*value);
        if (!object) {
            MissingNetworkObject(std::string(SceneReference<T>::Kind) + " " + SceneReference<T>::Describe(*value));
            writer.WriteUInt(0);
            return;
        }
        bool asTransform = false;
        if constexpr (requires { SceneReference<T>::IsTransform; }) asTransform = SceneReference<T>::IsTransform;
        WriteReferencedObject(writer, *object, asTransform);
    }
    template <SceneReferenceType T>
    static T* ReadSceneReference(NetworkReader& reader) {
        NetworkObject* object = ReadNetworkObject(reader);
        return object ? SceneReference<T>::FromNetworkObject(*object) : nullptr;
    }

    /// Fills the slots of a scene-side type referenced through its network object (a game's own
    /// SceneReference<T> specialisation).
    template <SceneReferenceType T>
    static void RegisterSceneReference() {
        NetworkGenerator::Register<T*>();
    }

    /// Fills the slots of every reference kind above: writers, then readers (NetworkValue has a
    /// reader only). Added to NetworkGenerator's start-up fill by this header; callable directly.
    static void FillWriters();
    static void FillReaders();

private:
    static void MissingNetworkObject(const std::string& what);
    // A transform's id is written as it is; any other reference takes WriteNetworkObject's path.
    static void WriteReferencedObject(NetworkWriter& writer, const NetworkObject& object, bool asTransform);
};

template <>
struct ValueCodec<NetworkObject*> {
    static void Write(NetworkWriter& writer, NetworkObject* const& value) {
        ObjectCodecs::WriteNetworkObject(writer, value);
    }
    static NetworkObject* Read(NetworkReader& reader) { return ObjectCodecs::ReadNetworkObject(reader); }
};

template <>
struct ValueCodec<NetworkBehaviour*> {
    static void Write(NetworkWriter& writer, NetworkBehaviour* const& value) {
        ObjectCodecs::WriteNetworkBehaviour(writer, value);
    }
    static NetworkBehaviour* Read(NetworkReader& reader) { return ObjectCodecs::ReadNetworkBehaviour(reader); }
};

/// Read only: written as a behaviour reference.
template <>
struct ValueCodec<NetworkValue> {
    static NetworkValue Read(NetworkReader& reader) { return ObjectCodecs::ReadNetworkValue(reader); }
};

/// Transforms and scene objects of the scene layer.
template <SceneReferenceType T>
struct ValueCodec<T*> {
    static void Write(NetworkWriter& writer, T* const& value) { ObjectCodecs::WriteSceneReference<T>(writer, value); }
    static T* Read(NetworkReader& reader) { return ObjectCodecs::ReadSceneReference<T>(reader); }
};

/// Behaviour subtypes: written as behaviours, read back as T when the component is one.
template <class T>
requires(std::is_base_of_v<NetworkBehaviour, T> && !std::is_same_v<T, NetworkBehaviour>) struct ValueCodec<T*> {
    static void Write(NetworkWriter& writer, T* const& value) { ObjectCodecs::WriteNetworkBehaviour(writer, value); }
    static T* Read(NetworkReader& reader) { return ObjectCodecs::ReadNetworkBehaviour<T>(reader); }
};

namespace Detail {
inline const bool objectCodecsAdded = NetworkGenerator::AddCodecs(&ObjectCodecs::FillWriters, &ObjectCodecs::FillReaders);
}  // namespace Detail

}  // namespace Corvane::Net
