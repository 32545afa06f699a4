/*
 * Runtime half of a networked component: it frames the component's state for the wire, decides
 * when a sync is due, turns stored ids back into objects and sends remote calls. Most answers
 * about identity and role come from the attached network object, and the session is reached
 * through it too. Writing and reading are a matched pair: the length byte put before a body lets
 * the reader detect a wrong read and move to the next section. Remote calls pass a chain of checks
 * first; a failed check logs or quietly drops the call, and nothing is thrown or queued.
 */
#include <corvane/net/objects/NetworkBehaviour.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>

namespace Corvane::Net {

namespace {

// A 64-bit value needs at most 16 hex digits plus the terminator, so 20 characters suffice.
std::string Hex(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Rethrows the stored exception so the catch clauses can sort it by type. The pointer must not be
// null; both callers pass the current exception from inside a catch block.
std::string ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

NetworkBehaviour::~NetworkBehaviour() {
    // The object may have been freed in the same end-of-frame sweep.
    if (!NetworkObject::Exists(object)) return;
    // Clears by identity, not by serialId, so a slot that holds another behaviour stays untouched.
    for (NetworkBehaviour*& slot : object->entities)
        if (slot == this) slot = nullptr;
}

// Without an object the id is 0, the role flags are false and there is no connection, so code that
// runs before attachment takes the inactive path and does not dereference null.
std::uint32_t NetworkBehaviour::objectId() const { return object ? object->objectId : 0; }
bool NetworkBehaviour::isOwner() const { return object && object->isOwner; }
bool NetworkBehaviour::isServer() const { return object && object->isServer; }
bool NetworkBehaviour::isClient() const { return object && object->isClient; }
NetworkClient* NetworkBehaviour::connection() const { return object ? object->connection : nullptr; }
ObjectContext* NetworkBehaviour::network() const { return object ? object->network() : ObjectContext::Default(); }

ClientManager* NetworkBehaviour::clientManager() const {
    ObjectContext* session = network();
    return session ? session->clientManager() : nullptr;
}

bool NetworkBehaviour::IsHost() const {
    const ObjectContext* session = network();
    return session && session->mode() == NetworkMode::Host;
}

std::string NetworkBehaviour::DescribeForLog() const {
    const Engine::SceneObject* go = sceneObject();
    return go ? go->name() : std::string("NetworkBehaviour");
}

namespace {

// The id a reference stores: 0 for none and, with the warning, for an object not spawned yet.
std::uint32_t IdOfReference(const NetworkObject* value) {
    if (!value) return 0;
    if (value->objectId != 0) return value->objectId;
    const Engine::SceneObject* go = value->sceneObject();
    Engine::Log::Warning("设置网络变量的对象未生成。对象名称：" + (go ? go->name() : std::string()));
    return 0;
}

}  // namespace

bool NetworkBehaviour::ResolvesReferences() const { return object && !object->isServer && object->isClient; }

// Null covers both a missing session and an id that is not spawned on this client.
NetworkObject* NetworkBehaviour::FindSpawned(std::uint32_t objectId) const {
    const ObjectContext* session = network();
    return session ? session->ClientSpawned(objectId) : nullptr;
}

NetworkObject* NetworkBehaviour::GetSyncVarNetworkObject(std::uint32_t storedId, NetworkObject*& field) const {
    if (!ResolvesReferences()) return field;
    // Looks the id up on each call and overwrites the field, so a reference whose object arrives
    // after its id resolves later, and one whose object has gone becomes null.
    field = FindSpawned(storedId);
    return field;
}

std::uint32_t NetworkBehaviour::ReferenceId(const NetworkObject* value) { return IdOfReference(value); }

std::uint32_t NetworkBehaviour::ReferenceId(const Engine::SceneObject* value) {
    // Null, or a scene object without a network object, yields 0 silently; the warning is kept for
    // a network object whose id is still 0.
    const NetworkObject* networked = value ? value->GetComponent<NetworkObject>() : nullptr;
    return networked ? IdOfReference(networked) : 0;
}

Engine::SceneObject* NetworkBehaviour::ResolveReference(std::uint32_t storedId, Engine::SceneObject*& field) const {
    if (!ResolvesReferences()) return field;
    NetworkObject* target = FindSpawned(storedId);
    // Unlike the network-object version, a failed lookup leaves the field as it was and only
    // returns null.
    if (!target) return nullptr;
    field = target->sceneObject();
    return field;
}

bool NetworkBehaviour::IsDirty() const {
    // Changes made before the interval has passed stay in the mask and go out together. With an
    // interval of 0.5 and a last sync at 10.0, a change at 10.2 is not due until 10.5; with 0, it
    // is due at once.
    return syncVarDirty != 0 && LocalTime() - lastSyncTime >= static_cast<double>(syncInterval);
}

void NetworkBehaviour::ClearDirty() {
    // Restarts the interval as well as emptying the mask, so calling this postpones the next sync.
    lastSyncTime = LocalTime();
    syncVarDirty = 0;
}

std::int32_t NetworkBehaviour::ErrorCorrection(std::int32_t size, std::uint8_t safety) {
    // Takes the upper 24 bits from the size actually read and the low 8 from the writer. Reading
    // 258 bytes of a 262-byte body gives safety 6, and 256 | 6 restores 262. This is exact only
    // when both sizes fall in the same 256-byte block.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(size) & 0xFFFFFF00u) | safety);
}

void NetworkBehaviour::Serialize(NetworkWriter& writer, bool start) {
    const std::int32_t mark = writer.position;
    // Reserves the length byte, which is filled in once the body size is known.
    writer.WriteByte(0);
    const std::int32_t body = writer.position;
    try {
        OnSerialize(writer, start);
    } catch (...) {
        // The exception stops here, so the object's other sections can still be written. Bytes
        // written before the throw remain and are counted in the length.
        Engine::Log::Error("序列化对象失败。对象名称：" + DescribeForLog() + " 组件：" +
                           Engine::Demangle(typeid(*this).name()) + " 场景Id：" + Hex(object ? object->sceneId : 0) +
                           "\n" + ErrorText(std::current_exception()));
    }
    const std::int32_t end = writer.position;
    writer.position = mark;
    // A 300-byte body stores 44. The cursor must then return to the end, or the next write would
    // overwrite the body.
    writer.WriteByte(static_cast<std::uint8_t>((end - body) & 0xFF));
    writer.position = end;
}

bool NetworkBehaviour::Deserialize(NetworkReader& reader, bool start) {
    const std::uint8_t safety = reader.ReadByte();
    const std::int32_t body = reader.position;
    bool result = true;
    try {
        OnDeserialize(reader, start);
    } catch (...) {
        Engine::Log::Error("反序列化对象失败。对象名称：" + DescribeForLog() + " 组件：" +
                           Engine::Demangle(typeid(*this).name()) + " 场景Id：" + Hex(object ? object->sceneId : 0) +
                           "\n" + ErrorText(std::current_exception()));
        // A body that threw counts as failed even if its byte count happens to match.
        result = false;
    }
    const std::int32_t read = reader.position - body;
    // Compares low bytes only, so sizes that differ by a multiple of 256 pass as equal.
    if ((read & 0xFF) == safety) return result;
    Engine::Log::Warning("反序列化大小不匹配，请确保读取的数据量相同。读取字节：" + std::to_string(read) +
                         " bytes 哈希对比：" + std::to_string(read & 0xFF) + "/" + std::to_string(safety));
    // Never beyond the data: a hostile length byte must not move the cursor out of the record.
    const std::int32_t corrected = body + ErrorCorrection(read, safety);
    // The cursor stands at body + read, so adding the residue gives the end of the data, the upper
    // limit here.
    reader.position = std::min(std::max(corrected, body), body + (reader.Residue() + read));
    return false;
}

void NetworkBehaviour::SendServerRpcInternal(const std::string& key, std::int32_t hash, NetworkWriter& writer,
                                             Channel channel) {
    ObjectContext* session = network();
    if (!session || !session->clientActive()) {
        Engine::Log::Error("调用 " + key + " 但是客户端不是活跃的。");
        return;
    }
    if (!session->clientReady()) {
        Engine::Log::Warning("调用 " + key + " 但是客户端没有准备就绪的。对象名称：" + DescribeForLog());
        return;
    }
    // Ownership is required of every call sent this way; a client that doesn't own the object gets
    // a warning and nothing is sent.
    if (!isOwner()) {
        Engine::Log::Warning("调用 " + key + " 但是客户端没有对象权限。对象名称：" + DescribeForLog());
        return;
    }
    NetworkServer* link = session->clientConnection();
    if (!link) {
        Engine::Log::Error("调用 " + key + " 但是客户端的连接为空。对象名称：" + DescribeForLog());
        return;
    }
    ServerRpcMessage message;
    message.objectId = objectId();
    message.serialId = serialId;
    // Only the low 16 bits travel: 0x12345678 is sent as 0x5678.
    message.methodHash = static_cast<std::uint16_t>(hash);
    message.segment = writer.ToArraySegment();
    link->Send(message, channel);
}

namespace {

// Steps shared by client and target RPCs: the server runs and has spawned the object.
bool CanSendFromServer(const NetworkBehaviour& behaviour, const std::string& key, const std::string& name) {
    const ObjectContext* session = behaviour.network();
    if (!session || !session->serverActive()) {
        Engine::Log::Error("调用 " + key + " 但是服务器不是活跃的。");
        return false;
    }
    // Passing this check also proves that the object pointer is set, which lets both callers
    // dereference it.
    if (!behaviour.isServer()) {
        Engine::Log::Warning("调用 " + key + " 但是对象没被创建。对象名称：" + name + "。");
        return false;
    }
    return true;
}

// The serialId picks the behaviour within the object, so it must match the index on the receiving
// side.
ClientRpcMessage MakeClientRpc(const NetworkBehaviour& behaviour, std::int32_t hash, NetworkWriter& writer) {
    ClientRpcMessage message;
    message.objectId = behaviour.objectId();
    message.serialId = behaviour.serialId;
    message.methodHash = static_cast<std::uint16_t>(hash);
    message.segment = writer.ToArraySegment();
    return message;
}

}  // namespace

void NetworkBehaviour::SendClientRpcInternal(const std::string& key, std::int32_t hash, NetworkWriter& writer,
                                             Channel channel) {
    if (!CanSendFromServer(*this, key, DescribeForLog())) return;
    network()->ServerSendClientRpc(*object, MakeClientRpc(*this, hash, writer), channel);
}

void NetworkBehaviour::SendTargetRpcInternal(NetworkClient* target, const std::string& key, std::int32_t hash,
                                             NetworkWriter& writer, Channel channel) {
    if (!CanSendFromServer(*this, key, DescribeForLog())) return;
    // A null target means the owner's connection; a server-owned object has none, so it needs an
    // explicit target.
    NetworkClient* to = target ? target : connection();
    if (!to) {
        Engine::Log::Error("调用 " + key + " 但是对象的连接为空。对象名称：" + DescribeForLog());
        return;
    }
    // A client that does not see the object has nothing to run it on.
    if (!network()->ServerSees(*to, *object)) return;
    to->InvokeRpc(MakeClientRpc(*this, hash, writer), channel);
}

}  // namespace Corvane::Net
