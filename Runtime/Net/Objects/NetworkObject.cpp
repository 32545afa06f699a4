/*
 * Turns the state of an object's behaviours into one record and reads it back: a compressed mask
 * of behaviour indexes, then one section per set bit in ascending index order. Both ends walk the
 * same order, so they must hold the same behaviour list, which OnCreate builds and numbers. On the
 * server, ServerSerializeTick computes the masks, writes the sections and then clears the dirty
 * flags, once per tick. Wire access goes through Live, which hides destroyed behaviours without
 * shifting indexes. Lifecycle announcements run over a copy of the list, and a process-wide
 * registry tracks the objects from constructor to destructor.
 */
#include <corvane/net/objects/NetworkObject.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/wire/Compression.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>

ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkObject, Engine::Behaviour);

namespace Corvane::Net {

// The strings are the names stored data uses for these fields, so changing one breaks existing
// templates and scenes even when the member itself is untouched.
void NetworkObject::Reflect(Engine::TypeBuilder<NetworkObject>& type) {
    type.Field("assetId", &NetworkObject::assetId).Field("sceneId", &NetworkObject::sceneId);
}

namespace {

std::vector<NetworkObject*>& Registry() {
    // Never destroyed: scene objects left at exit are freed by the platform's own statics, whose
    // destruction may come after this one's would.
    static auto* objects = std::make_unique<std::vector<NetworkObject*>>().release();
    return *objects;
}

std::string NameOf(const NetworkObject& object) {
    const Engine::SceneObject* go = object.sceneObject();
    return go ? go->name() : std::string("NetworkObject");
}

}  // namespace

// Listing happens here rather than in OnCreate so that an object whose creation step has not run
// can be found too.
NetworkObject::NetworkObject() { Registry().push_back(this); }

NetworkObject::~NetworkObject() {
    auto& objects = Registry();
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
}

// Hands out the registry itself, not a copy: constructing or freeing a network object while
// iterating over it invalidates the iterators.
const std::vector<NetworkObject*>& NetworkObject::All() { return Registry(); }

// Compares addresses without dereferencing the argument, so a pointer to an object that may
// already be freed can be passed. Null gives false.
bool NetworkObject::Exists(const NetworkObject* object) {
    const auto& objects = Registry();
    return object && std::find(objects.begin(), objects.end(), object) != objects.end();
}

// An index past the end gives none, so an index taken from a message needs no range check
// beforehand.
NetworkBehaviour* NetworkObject::Live(std::size_t index) const {
    NetworkBehaviour* behaviour = index < entities.size() ? entities[index] : nullptr;
    return behaviour && !behaviour->IsDestroyed() ? behaviour : nullptr;
}

ClientManager* NetworkObject::clientManager() const {
    ObjectContext* session = network();
    return session ? session->clientManager() : nullptr;
}

void NetworkObject::CollectEntities() {
    entities.clear();
    if (Engine::SceneObject* go = sceneObject()) entities = go->GetComponentsInChildren<NetworkBehaviour>(true);
}

void NetworkObject::OnCreate() {
    CollectEntities();
    if (!IsValid()) return;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entities[i]->object = this;
        // The position becomes the behaviour's bit in the masks and its index in RPC messages, so
        // the list must not be reordered or compacted afterwards.
        entities[i]->serialId = static_cast<std::uint8_t>(i);
    }
}

bool NetworkObject::IsValid() const {
    // An object without behaviours is legal (nothing to synchronise); the report is for a list
    // that was never built.
    if (!isAwake() && entities.empty() && sceneObject()) {
        Engine::Log::Error("网络对象持有的 NetworkEntity 为空");
        return false;
    }
    if (entities.size() > static_cast<std::size_t>(NetworkConst::MaxEntityCount)) {
        Engine::Log::Error("网络对象持有的 NetworkEntity 的数量不能超过" +
                           std::to_string(NetworkConst::MaxEntityCount));
        return false;
    }
    return true;
}

// A start record takes every live behaviour into both masks. Otherwise a dirty behaviour always
// goes to the observers, but to the owner only when the server is its source, because the owner
// produced the ClientToServer state itself. With behaviour 0 dirty and ServerToClient, 1 dirty and
// ClientToServer, and 2 clean, the owner mask is 1 and the observer mask is 3.
std::pair<std::uint64_t, std::uint64_t> NetworkObject::ServerDirtyMasks(bool start) const {
    std::uint64_t ownerMask = 0;
    std::uint64_t observerMask = 0;
    const std::size_t count = std::min<std::size_t>(entities.size(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        const NetworkBehaviour* behaviour = Live(i);
        if (!behaviour) continue;
        const bool dirty = start || behaviour->IsDirty();
        // The one must be 64 bits wide before shifting: a plain int could not reach the upper
        // indexes. The cap of 64 above keeps the shift inside the type.
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (start || (dirty && behaviour->syncDirection == SyncMode::ServerToClient)) ownerMask |= bit;
        if (dirty) observerMask |= bit;
    }
    return {ownerMask, observerMask};
}

void NetworkObject::ServerSerialize(bool start, NetworkWriter& owner, NetworkWriter& observer) {
    IsValid();
    const auto [ownerMask, observerMask] = ServerDirtyMasks(start);
    // A zero mask is not written at all, so a writer that stays empty means there is nothing to
    // send to that audience.
    if (ownerMask != 0) Compression::CompressVarUInt(owner, ownerMask);
    if (observerMask != 0) Compression::CompressVarUInt(observer, observerMask);
    if ((ownerMask | observerMask) == 0) return;
    const std::size_t count = std::min<std::size_t>(entities.size(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (((ownerMask | observerMask) & bit) == 0) continue;
        // Each behaviour is serialized once into a pooled writer and its bytes are copied to one
        // or both targets, so owner and observers get identical sections.
        auto writer = NetworkWriter::Pop();
        // Bits are set only for live behaviours, hence no null check; this relies on no Serialize
        // call destroying a later behaviour.
        Live(i)->Serialize(*writer, start);
        const ArraySegment section = writer->ToArraySegment();
        if (ownerMask & bit) owner.WriteBytesInternal(section.array, section.offset, section.count);
        if (observerMask & bit) observer.WriteBytesInternal(section.array, section.offset, section.count);
    }
}

NetworkObject::NetworkSerialize& NetworkObject::ServerSerializeTick(std::int32_t tick) {
    if (tick != lastSerialize.tick) {
        // Has to precede ServerSerialize, which derives its masks from the dirty flags.
        if (sendFullState)
            for (std::size_t i = 0; i < entities.size(); ++i)
                if (NetworkBehaviour* behaviour = Live(i)) behaviour->SetDirty();
        lastSerialize.owner.Reset();
        lastSerialize.observer.Reset();
        ServerSerialize(false, lastSerialize.owner, lastSerialize.observer);
        // Clearing before the write would leave the masks empty. A change made after this point in
        // the same tick is not in the shared record and has to wait for a later tick's build.
        ClearDirty(false);
        lastSerialize.tick = tick;
    }
    // The caller gets a reference to the shared buffers, which the first call with another tick
    // resets and refills.
    return lastSerialize;
}

void NetworkObject::ClearDirty(bool isTotal) {
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (NetworkBehaviour* behaviour = Live(i); behaviour && (isTotal || behaviour->IsDirty()))
            behaviour->ClearDirty();
}

// Only the owner may send, and only state whose direction is ClientToServer. If behaviours 0 and 2
// are dirty and both qualify, the mask is 1 + 4 = 5.
std::uint64_t NetworkObject::ClientDirtyMask() const {
    if (!isOwner) return 0;
    std::uint64_t mask = 0;
    const std::size_t count = std::min<std::size_t>(entities.size(), 64);
    for (std::size_t i = 0; i < count; ++i)
        if (const NetworkBehaviour* b = Live(i); b && b->syncDirection == SyncMode::ClientToServer && b->IsDirty())
            mask |= std::uint64_t{1} << i;
    return mask;
}

// With a single receiver the sections go straight into the writer, without a pooled one. The dirty
// flags stay set here; clearing them is left to the caller.
void NetworkObject::ClientSerialize(NetworkWriter& writer) {
    IsValid();
    const std::uint64_t mask = ClientDirtyMask();
    if (mask == 0) return;
    Compression::CompressVarUInt(writer, mask);
    for (std::size_t i = 0; i < entities.size() && i < 64; ++i)
        if (mask & (std::uint64_t{1} << i)) Live(i)->Serialize(writer, false);
}

bool NetworkObject::ServerDeserialize(NetworkReader& reader) {
    IsValid();
    const std::uint64_t mask = Compression::DecompressVarUInt(reader);
    // Bits naming behaviours the object does not have stand for nothing: no section is read
    // for them.
    for (std::size_t i = 0; i < entities.size() && i < 64; ++i) {
        if ((mask & (std::uint64_t{1} << i)) == 0) continue;
        NetworkBehaviour* behaviour = Live(i);
        // A destroyed behaviour's section cannot be skipped reliably: nothing after it is read.
        if (!behaviour) break;
        if (behaviour->syncDirection != SyncMode::ClientToServer) continue;
        if (!behaviour->Deserialize(reader, false)) return false;
        // Marking the behaviour dirty passes the owner's change on: a later ServerDirtyMasks puts
        // it in the observer mask but leaves it out of the owner's.
        behaviour->SetDirty();
    }
    return true;
}

// Unlike the server side, this does not test the sync direction: start records carry every live
// behaviour, and observers also receive ClientToServer state relayed by the server.
void NetworkObject::ClientDeserialize(NetworkReader& reader, bool start) {
    IsValid();
    const std::uint64_t mask = Compression::DecompressVarUInt(reader);
    for (std::size_t i = 0; i < entities.size() && i < 64; ++i) {
        if ((mask & (std::uint64_t{1} << i)) == 0) continue;
        NetworkBehaviour* behaviour = Live(i);
        if (!behaviour) break;  // its section cannot be skipped reliably
        behaviour->Deserialize(reader, start);
    }
}

void NetworkObject::InvokeRpcMessage(std::uint8_t index, std::uint16_t hash, RpcType rpcType, NetworkReader& reader,
                                     NetworkClient* sender) {
    // With a sender (on the server) a client chose the hash and index: its lines are gated.
    const auto warn = [sender](const auto& makeText) {
        if (sender)
            ClientLog::Warning(ClientLogKind::RpcUnknown, makeText);
        else
            Engine::Log::Warning(makeText());
    };
    // Tested before the lookup so that a late call to a destroyed object is reported as such, not
    // as a missing behaviour.
    if (IsDestroyed()) {
        warn([&] {
            return std::string("调用了已经删除的网络对象。") + RpcTypeName(rpcType) + " [" + std::to_string(hash) +
                   "] 网络Id：" + std::to_string(objectId);
        });
        return;
    }
    if (NetworkBehaviour* behaviour = Live(index)) {
        if (!NetworkRpc::Invoke(hash, rpcType, reader, *behaviour, sender)) {
            const auto text = [&] {
                return std::string("无法调用") + RpcTypeName(rpcType) + " [" + std::to_string(hash) +
                       "] 网络对象：" + NameOf(*this) + " 网络Id：" + std::to_string(objectId);
            };
            if (sender)
                ClientLog::Error(ClientLogKind::RpcUnknown, text);
            else
                Engine::Log::Error(text());
        }
        return;
    }
    warn([&] { return "没有找到组件Id：[" + std::to_string(index) + "] 网络Id：" + std::to_string(objectId); });
}

// Clears isAuthority directly, so no stop callback runs; OnNotifyAuthority must run beforehand if
// the behaviours are to hear of the loss. The behaviour list, context and isDestroy are kept.
void NetworkObject::Reset() {
    connection = nullptr;
    isSpawn = false;
    isAuthority = false;
    isOwner = false;
    isServer = false;
    isClient = false;
    objectId = 0;
}

template <class Interface, class Call>
void NetworkObject::Notify(Call&& call) {
    // A copy: a callback may destroy behaviours or change the list.
    const std::vector<NetworkBehaviour*> listeners = entities;
    for (NetworkBehaviour* behaviour : listeners) {
        // The copy still holds behaviours that an earlier callback destroyed, so the flag is
        // tested right before each call. That requires their memory to outlive the loop.
        if (!behaviour || behaviour->IsDestroyed()) continue;
        if (auto* target = dynamic_cast<Interface*>(behaviour)) {
            // The try block sits inside the loop so that one throwing callback does not keep the
            // remaining behaviours from being told.
            try {
                call(*target);
            } catch (const std::exception& error) {
                Engine::Log::Error(std::string(error.what()));
            } catch (...) {
                Engine::Log::Error("unknown exception in a network lifecycle callback");
            }
        }
    }
}

void NetworkObject::OnStartServer() {
    Notify<Interface::IStartServer>([](Interface::IStartServer& b) { b.OnStartServer(); });
}
void NetworkObject::OnStopServer() {
    Notify<Interface::IStopServer>([](Interface::IStopServer& b) { b.OnStopServer(); });
}
void NetworkObject::OnStartClient() {
    if (isSpawn) return;
    // Set before the callbacks, so a callback that leads back here does not announce the start
    // twice.
    isSpawn = true;
    Notify<Interface::IStartClient>([](Interface::IStartClient& b) { b.OnStartClient(); });
}
// Does nothing unless the start was announced. The flag stays set until Reset, so OnStartClient is
// silent until then.
void NetworkObject::OnStopClient() {
    if (!isSpawn) return;
    Notify<Interface::IStopClient>([](Interface::IStopClient& b) { b.OnStopClient(); });
}
void NetworkObject::OnStartAuthority() {
    Notify<Interface::IStartAuthority>([](Interface::IStartAuthority& b) { b.OnStartAuthority(); });
}
void NetworkObject::OnStopAuthority() {
    Notify<Interface::IStopAuthority>([](Interface::IStopAuthority& b) { b.OnStopAuthority(); });
}

void NetworkObject::OnOwnerChanged() {
    const std::vector<NetworkBehaviour*> listeners = entities;
    for (NetworkBehaviour* behaviour : listeners) {
        if (!behaviour || behaviour->IsDestroyed()) continue;
        // Game code: a throw must not keep the new owner from being told, nor the others.
        try {
            behaviour->OnOwnerChanged();
        } catch (const std::exception& error) {
            Engine::Log::Exception(error);
        } catch (...) {
            Engine::Log::Exception(std::runtime_error("unknown exception in an owner callback"));
        }
    }
}

// Compares the current ownership with the one last announced and reports only a change. The caller
// updates isOwner first: false to true announces a start, and a repeated call then finds both
// equal and does nothing.
void NetworkObject::OnNotifyAuthority() {
    if (isAuthority && !isOwner)
        OnStopAuthority();
    else if (!isAuthority && isOwner)
        OnStartAuthority();
    isAuthority = isOwner;
}

void NetworkObject::OnDestroy() {
    ObjectContext* session = network();
    if (!session) return;
    // isDestroy marks a destruction the server already began, so it is not asked again. On a host
    // both flags can be set, and the server half goes first.
    if (isServer && !isDestroy) session->ServerDestroy(*this);
    if (isClient) session->ClientForget(*this);
}

}  // namespace Corvane::Net
