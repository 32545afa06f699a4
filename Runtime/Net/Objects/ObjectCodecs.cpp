/*
 * Puts references to networked objects on the wire as ids and turns them back into pointers. Each
 * form starts with the object id, where zero means no reference; a behaviour adds one index byte,
 * but only after a non-zero id, so its writer and both readers must keep to the same condition.
 * Scene references share the plain object format.
 */
#include <corvane/net/objects/ObjectCodecs.h>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkUtils.h>
#include <corvane/net/objects/SceneReferences.h>
#include <corvane/net/wire/Rewind.h>
#include <corvane/platform/Log.h>

namespace Corvane::Net {

void ObjectCodecs::WriteNetworkObject(NetworkWriter& writer, const NetworkObject* value) {
    if (!value) {
        writer.WriteUInt(0);
        return;
    }
    if (value->objectId == 0) {
        Engine::Log::Warning("NetworkObject 的Id为零。\n");
        writer.WriteUInt(0);
        return;
    }
    writer.WriteUInt(value->objectId);
}

NetworkObject* ObjectCodecs::ReadNetworkObject(NetworkReader& reader) {
    const std::uint32_t objectId = reader.ReadUInt();
    // Null covers two cases the caller can't tell apart: id 0 was sent, or the id resolves to
    // nothing here.
    return objectId == 0 ? nullptr : NetworkUtils::GetNetworkObject(objectId);
}

void ObjectCodecs::WriteNetworkBehaviour(NetworkWriter& writer, const NetworkBehaviour* value) {
    if (!value) {
        writer.WriteUInt(0);
        return;
    }
    const std::uint32_t objectId = value->objectId();
    if (objectId == 0) {
        Engine::Log::Warning("NetworkObject 的Id为零。\n");
        writer.WriteUInt(0);
        return;
    }
    // Object 7 with index 2 goes out as the id 7, then the byte 2.
    writer.WriteUInt(objectId);
    writer.WriteByte(value->serialId);
}

NetworkBehaviour* ObjectCodecs::ReadNetworkBehaviour(NetworkReader& reader) {
    Rewind rewind(reader);
    const std::uint32_t objectId = reader.ReadUInt();
    if (objectId == 0) {
        rewind.Commit();
        return nullptr;
    }
    const std::uint8_t serialId = reader.ReadByte();
    // Committed before the lookup, so an id that resolves to nothing still counts as read and
    // yields null.
    rewind.Commit();
    NetworkObject* object = NetworkUtils::GetNetworkObject(objectId);
    return object ? object->GetEntity(serialId) : nullptr;
}

NetworkValue ObjectCodecs::ReadNetworkValue(NetworkReader& reader) {
    Rewind rewind(reader);
    const std::uint32_t objectId = reader.ReadUInt();
    // No index byte follows a zero id; reading one would take the first byte of the next field.
    const std::uint8_t serialId = objectId != 0 ? reader.ReadByte() : 0;
    rewind.Commit();
    return NetworkValue(objectId, serialId);
}

void ObjectCodecs::MissingNetworkObject(const std::string& what) {
    Engine::Log::Warning(what + " 没有 NetworkObject 组件");
}

void ObjectCodecs::WriteReferencedObject(NetworkWriter& writer, const NetworkObject& object, bool asTransform) {
    // Both branches write the same number; only the second warns when the id is zero.
    if (asTransform)
        writer.WriteUInt(object.objectId);
    else
        WriteNetworkObject(writer, &object);
}

void ObjectCodecs::FillWriters() {
    NetworkGenerator::RegisterWriter<NetworkObject*>();
    NetworkGenerator::RegisterWriter<NetworkBehaviour*>();
    // This and the next type match ValueCodec<T*> only while their SceneReference specialisations
    // are visible here.
    NetworkGenerator::RegisterWriter<Engine::Transform*>();
    NetworkGenerator::RegisterWriter<Engine::SceneObject*>();
}

void ObjectCodecs::FillReaders() {
    NetworkGenerator::RegisterReader<NetworkObject*>();
    NetworkGenerator::RegisterReader<NetworkBehaviour*>();
    NetworkGenerator::RegisterReader<Engine::Transform*>();
    NetworkGenerator::RegisterReader<Engine::SceneObject*>();
    NetworkGenerator::RegisterReader<NetworkValue>();
}

}  // namespace Corvane::Net
