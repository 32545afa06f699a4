#pragma once
// NetworkObject: makes a scene object networked. It carries the object's network identity
// (object id, scene id, template name), its ownership and role flags and the ordered list of its
// network behaviours (its own first, then its children's, depth first, inactive ones included:
// the index is the behaviour's id on the wire). It writes and reads the state of those behaviours
// as one record with per-behaviour dirty masks, routes incoming RPCs to the right behaviour and
// announces the lifecycle (start and stop on server and client, gain and loss of ownership).
// The scene owns the object; the server and client managers reference it in their tables and
// drive it. It gets its context when a context's manager takes it into a session (see
// ObjectContext) and reaches the session through it only. Its creation step runs before that of the other behaviours (execution order -1).
//
// Every network object of the process is listed in `All()` from construction to destruction
// (active or not): the managers scan it for scene objects.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <corvane/net/objects/NetworkRpc.h>
#include <corvane/net/objects/ObjectContext.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane::Net {

class NetworkBehaviour;
class NetworkClient;
class ClientManager;

class NetworkObject final : public Engine::Behaviour {
public:
    /// The state of one frame, built once for every connection: for the owner and for the others.
    struct NetworkSerialize {
        std::int32_t tick = 0;
        NetworkWriter owner;
        NetworkWriter observer;
    };

    NetworkObject();
    ~NetworkObject() override;

    NetworkSerialize lastSerialize;
    /// Name of the object template this object is made from; empty for pure scene objects.
    std::string assetId;
    /// Non-zero for objects placed in a scene; unique per scene object.
    std::uint64_t sceneId = 0;
    /// Network id; 0 = not spawned.
    std::uint32_t objectId = 0;
    bool isOwner = false;
    /// The server half of this process spawned the object.
    bool isServer = false;
    /// The client half of this process knows the object.
    bool isClient = false;
    /// The owner's connection on the server; none for server-owned objects. The server manager
    /// owns it and destroys the objects a connection owns before forgetting the connection.
    NetworkClient* connection = nullptr;
    /// The client start callbacks have run.
    bool isSpawn = false;
    /// The server is destroying the object.
    bool isDestroy = false;
    /// The ownership state last announced to the behaviours.
    bool isAuthority = false;
    /// The object's network behaviours (components of this scene object and its children).
    std::vector<NetworkBehaviour*> entities;
    /// The context whose manager took this object into a session (set at spawn; none before).
    ObjectContext* context = nullptr;

    [[nodiscard]] int executionOrder() const override { return -1; }
    /// Templates and scenes in bundles name the component and its two editor fields.
    static void Reflect(Engine::TypeBuilder<NetworkObject>& type);

    /// The behaviour at `serialId`, or none.
    [[nodiscard]] NetworkBehaviour* GetEntity(std::uint8_t serialId) const {
        return serialId < entities.size() ? entities[serialId] : nullptr;
    }
    /// The behaviour at `index` unless it was destroyed (its slot stays, so indexes hold).
    [[nodiscard]] NetworkBehaviour* Live(std::size_t index) const;
    /// Whether `object` is a network object that still exists (not yet freed).
    [[nodiscard]] static bool Exists(const NetworkObject* object);
    /// The context this object answers to: its own, else the process's default (or none).
    [[nodiscard]] ObjectContext* network() const { return context ? context : ObjectContext::Default(); }
    /// The client half that knows this object.
    [[nodiscard]] ClientManager* clientManager() const;

    /// Reports a missing or oversized behaviour list; whether the list can be used.
    bool IsValid() const;

    void ServerSerialize(bool start, NetworkWriter& owner, NetworkWriter& observer);
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> ServerDirtyMasks(bool start) const;
    /// This frame's state, serialized at the first call of the frame and shared afterwards.
    NetworkSerialize& ServerSerializeTick(std::int32_t tick);
    void ClearDirty(bool isTotal);
    void ClientSerialize(NetworkWriter& writer);
    [[nodiscard]] std::uint64_t ClientDirtyMask() const;
    /// An update from the owning client; false when a section failed (the sender is dropped).
    bool ServerDeserialize(NetworkReader& reader);
    void ClientDeserialize(NetworkReader& reader, bool start);
    void InvokeRpcMessage(std::uint8_t index, std::uint16_t hash, RpcType rpcType, NetworkReader& reader,
                          NetworkClient* sender);
    /// Forgets the spawn (id, owner, flags) so the object can be spawned again.
    void Reset();

    void OnStartServer();
    void OnStopServer();
    void OnStartClient();
    void OnStopClient();
    void OnStartAuthority();
    void OnStopAuthority();
    void OnNotifyAuthority();
    /// Tells every behaviour that the object has a new owner.
    void OnOwnerChanged();

    /// The reference mode of the scale benchmark: every tick sends every object's full state
    /// (every behaviour dirty, every transform part present) instead of only what changed.
    static inline bool sendFullState = false;

    /// Every network object of the process, active or not.
    static const std::vector<NetworkObject*>& All();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    template <class Interface, class Call>
    void Notify(Call&& call);
    void CollectEntities();
};

}  // namespace Corvane::Net
