#pragma once
// NetworkBehaviour: the base of every component that takes part in networking. It lives on a
// scene object carrying a NetworkObject (or below one), which gives it its index (serialId) and
// its identity. It tracks its synchronised variables in a 64-bit dirty mask sent at its sync
// interval in one direction, writes its state as a section guarded by a length byte inside its
// object's state record, and sends the three kinds of remote call. The per-class code that
// declares sync vars and RPCs comes from the macros of SyncVar.h and RpcMethod.h and calls only
// the operations below.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <corvane/net/objects/NetworkEvent.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkValue.h>
#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/NetworkReader.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/platform/Behaviour.h>
#include <corvane/platform/Log.h>

namespace Engine {
class SceneObject;
}

namespace Corvane::Net {

class NetworkObject;
class NetworkClient;
class ClientManager;

namespace SyncVarDetail {
/// The dirty mask's width.
inline constexpr int MAX_SYNC_VARS = 64;
/// Rank<N> converts to every Rank below it, so a call with Rank<MAX_SYNC_VARS> picks the overload
/// with the highest rank declared so far: how a sync var declaration counts the ones before it.
template <int N>
struct Rank : Rank<N - 1> {};
template <>
struct Rank<0> {};
/// What the counting overload of rank N returns: N sync vars, declared by `Owner`.
template <int N, class Owner>
struct Count {
    static constexpr int value = N;
    using Class = Owner;
};
/// Selects the field of sync var `Index`.
template <int Index>
struct Slot {};
}  // namespace SyncVarDetail

enum class SyncMode : std::uint8_t {
    ServerToClient = 0,  // the server's value is authoritative and flows to clients
    ClientToServer = 1,  // the owning client's value flows to the server and on to the others
};

class NetworkBehaviour : public Engine::Behaviour, public virtual Interface::NetworkEvent {
public:
    /// Leaves an empty slot in its object's list (the other indexes stay as they are).
    ~NetworkBehaviour() override;

    /// Bit k: sync var k changed since the last sync; all ones: everything.
    std::uint64_t syncVarDirty = 0;
    /// Bits of the sync vars whose change hook is running right now.
    std::uint64_t syncVarHook = 0;
    /// Index of this behaviour in its object.
    std::uint8_t serialId = 0;
    /// Local time of the last sync.
    double lastSyncTime = 0;
    SyncMode syncDirection = SyncMode::ServerToClient;
    /// Least seconds between two syncs of this behaviour (0 to 2).
    float syncInterval = 0;
    /// The network object this behaviour belongs to (on the same or a parent scene object).
    NetworkObject* object = nullptr;

    [[nodiscard]] std::uint32_t objectId() const;
    [[nodiscard]] bool isOwner() const;
    [[nodiscard]] bool isServer() const;
    [[nodiscard]] bool isClient() const;
    /// The owner's connection on the server; none for server-owned objects.
    [[nodiscard]] NetworkClient* connection() const;
    /// The client half that knows this object (the process's client manager unless the object
    /// was spawned by a client manager of its own, as bot clients have).
    [[nodiscard]] ClientManager* clientManager() const;
    /// The context of this behaviour's object (the process's default before it is spawned).
    [[nodiscard]] ObjectContext* network() const;

    // ---- sync var declarations (see SyncVar.h) --------------------------------------------
    /// The start of every class's count: none yet.
    static SyncVarDetail::Count<0, NetworkBehaviour> CorvaneSyncVarCount(SyncVarDetail::Rank<0>);
    /// Never selected: lets a class without sync vars name the field overloads.
    static void CorvaneSyncField(SyncVarDetail::Slot<-1>);

    // ---- state ----------------------------------------------------------------------------
    virtual void OnSerialize(NetworkWriter& writer, bool start) { SerializeSyncVars(writer, start); }
    virtual void SerializeSyncVars(NetworkWriter&, bool) {}
    virtual void OnDeserialize(NetworkReader& reader, bool start) { DeserializeSyncVars(reader, start); }
    virtual void DeserializeSyncVars(NetworkReader&, bool) {}
    /// The object changed hands: state that belonged to the previous owner goes (the transform
    /// drops the snapshots it was playing back).
    virtual void OnOwnerChanged() {}

    /// Due: dirty, and the sync interval has passed since the last sync.
    [[nodiscard]] bool IsDirty() const;
    void SetDirty() { syncVarDirty = ~std::uint64_t{0}; }
    void ClearDirty();
    void SetSyncVarDirty(std::uint64_t bits) { syncVarDirty |= bits; }
    [[nodiscard]] bool GetSyncVarHook(std::uint64_t bits) const { return (syncVarHook & bits) != 0; }
    void SetSyncVarHook(std::uint64_t bits, bool value) {
        if (value)
            syncVarHook |= bits;
        else
            syncVarHook &= ~bits;
    }

    /// One section: a length byte (low 8 bits of the body size), then OnSerialize's bytes.
    void Serialize(NetworkWriter& writer, bool start);
    /// Reads one section; a throwing or misreading body is logged and the reader realigned to
    /// the section's end (for mismatches below 256 bytes). Whether it read cleanly.
    bool Deserialize(NetworkReader& reader, bool start);
    /// `size` with its low 8 bits replaced by `safety`.
    static std::int32_t ErrorCorrection(std::int32_t size, std::uint8_t safety);

    // ---- remote calls (called by the declaration macros) -----------------------------------
    void SendServerRpcInternal(const std::string& key, std::int32_t hash, NetworkWriter& writer, Channel channel);
    void SendClientRpcInternal(const std::string& key, std::int32_t hash, NetworkWriter& writer, Channel channel);
    void SendTargetRpcInternal(NetworkClient* target, const std::string& key, std::int32_t hash, NetworkWriter& writer,
                               Channel channel);

    // ---- plain-value sync vars (called by the declaration macros) --------------------------
    template <class T>
    static bool SyncVarEqualGeneral(const T& value, const T& field) {
        return value == field;
    }
    template <class T>
    void SetSyncVarGeneral(const T& value, T& field, std::uint64_t bits) {
        SetSyncVarDirty(bits);
        field = value;
    }
    /// Assigns through the sync var: marks it dirty, and on a host runs the hook (not re-entered).
    template <class T, class Hook>
    void SyncVarSetterGeneral(const T& value, T& field, std::uint64_t bits, Hook&& hook) {
        if (SyncVarEqualGeneral(value, field)) return;
        T old = field;
        SetSyncVarGeneral(value, field, bits);
        if constexpr (!std::is_same_v<std::decay_t<Hook>, std::nullptr_t>) {
            if (IsHost() && !GetSyncVarHook(bits)) {
                SetSyncVarHook(bits, true);
                hook(old, field);
                SetSyncVarHook(bits, false);
            }
        }
    }
    /// A received value: stored, and the hook told when it changed.
    template <class T, class Hook>
    void SyncVarGetterGeneral(T& field, Hook&& hook, T value) {
        if constexpr (std::is_same_v<std::decay_t<Hook>, std::nullptr_t>) {
            field = std::move(value);  // no hook to tell: no old value to keep
        } else {
            T old = field;
            field = std::move(value);
            if (!SyncVarEqualGeneral(old, field)) RunHook([&] { hook(old, field); });
        }
    }

    // ---- references (called by the declaration macros) ---------------------------------------
    /// A network-object reference as a client resolves it (the field unchanged elsewhere).
    [[nodiscard]] NetworkObject* GetSyncVarNetworkObject(std::uint32_t storedId, NetworkObject*& field) const;

    // A network object or a scene object is stored as its object id, a behaviour as a
    // NetworkValue (object id, index). An object not spawned yet counts as none, with a warning.
    [[nodiscard]] static std::uint32_t ReferenceId(const NetworkObject* value);
    [[nodiscard]] static std::uint32_t ReferenceId(const Engine::SceneObject* value);
    template <class B>
    requires std::is_base_of_v<NetworkBehaviour, B>
    [[nodiscard]] static NetworkValue ReferenceId(const B* value) {
        if (!value) return {};
        const std::uint32_t id = ReferenceId(value->object);
        return id == 0 ? NetworkValue() : NetworkValue(id, value->serialId);
    }
    [[nodiscard]] NetworkObject* ResolveReference(std::uint32_t storedId, NetworkObject*& field) const {
        return GetSyncVarNetworkObject(storedId, field);
    }
    [[nodiscard]] Engine::SceneObject* ResolveReference(std::uint32_t storedId, Engine::SceneObject*& field) const;
    template <class B>
    requires std::is_base_of_v<NetworkBehaviour, B>
    [[nodiscard]] B* ResolveReference(const NetworkValue& storedId, B*& field) const {
        if (!ResolvesReferences()) return field;
        NetworkObject* target = FindSpawned(storedId.objectId);
        if (!target) return nullptr;
        field = dynamic_cast<B*>(target->GetEntity(storedId.serialId));
        return field;
    }
    static std::uint32_t ReadStoredId(NetworkReader& reader, std::uint32_t*) { return reader.ReadUInt(); }
    static NetworkValue ReadStoredId(NetworkReader& reader, NetworkValue*) {
        const std::uint32_t id = reader.ReadUInt();
        return id == 0 ? NetworkValue() : NetworkValue(id, reader.ReadByte());
    }
    static void WriteStoredId(NetworkWriter& writer, std::uint32_t id) { writer.WriteUInt(id); }
    static void WriteStoredId(NetworkWriter& writer, const NetworkValue& id) {
        writer.WriteUInt(id.objectId);
        if (id.objectId != 0) writer.WriteByte(id.serialId);
    }

    template <class T, class Id, class Hook>
    void SyncVarSetterReference(T value, T& field, std::uint64_t bits, Hook&& hook, Id& storedId) {
        if (ReferenceId(value) == storedId) return;
        T old = field;
        if (!GetSyncVarHook(bits)) {
            const Id id = ReferenceId(value);
            SetSyncVarDirty(bits);
            field = value;
            storedId = id;
        }
        if constexpr (!std::is_same_v<std::decay_t<Hook>, std::nullptr_t>) {
            if (IsHost() && !GetSyncVarHook(bits)) {
                SetSyncVarHook(bits, true);
                hook(old, field);
                SetSyncVarHook(bits, false);
            }
        }
    }
    template <class T, class Id, class Hook>
    void SyncVarGetterReference(T& field, Hook&& hook, NetworkReader& reader, Id& storedId) {
        const Id oldId = storedId;
        T old = field;
        storedId = ReadStoredId(reader, static_cast<Id*>(nullptr));
        field = ResolveReference(storedId, field);
        if constexpr (!std::is_same_v<std::decay_t<Hook>, std::nullptr_t>) {
            if (!(oldId == storedId)) RunHook([&] { hook(old, field); });
        }
    }

protected:
    // A hook is game code: one that throws is logged, and the values after it in the same
    // update are still read (a half-read update cannot be resumed).
    template <class F>
    static void RunHook(F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            Engine::Log::Exception(e);
        } catch (...) {
            Engine::Log::Exception(std::runtime_error("unknown exception in a sync hook"));
        }
    }
    /// This object's context runs as a host.
    [[nodiscard]] bool IsHost() const;
    /// Only a client-only object resolves reference ids; the server's (and a host's) fields are
    /// the truth.
    [[nodiscard]] bool ResolvesReferences() const;
    /// The object with `objectId` among the spawns of this behaviour's client half, or none.
    [[nodiscard]] NetworkObject* FindSpawned(std::uint32_t objectId) const;
    [[nodiscard]] std::string DescribeForLog() const;
};

}  // namespace Corvane::Net
