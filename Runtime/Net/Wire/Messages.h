#pragma once
// The framework's own messages. Fields are declared in wire order; the layouts are what peers
// depend on (ids are hashes of the full names below).
#include <cstdint>
#include <optional>
#include <string>

#include <corvane/net/wire/Message.h>
#include <corvane/net/wire/ArraySegment.h>
#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {

/// A tick of the sender's clock; the batch timestamp is the payload.
struct SnapshotMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.SnapshotMessage")
};

/// Client to server: this client has loaded the scene and may receive spawns.
struct SetReadyMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.SetReadyMessage")
};

/// Server to client: stop treating yourself as ready (a scene change follows).
struct NotReadyMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.NotReadyMessage")
};

struct SceneMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.SceneMessage", sceneName)
    std::optional<std::string> sceneName;

    SceneMessage() = default;
    explicit SceneMessage(std::optional<std::string> sceneName) : sceneName(std::move(sceneName)) {}
};

struct PingMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.PingMessage", clientTime)
    double clientTime = 0;

    PingMessage() = default;
    explicit PingMessage(double clientTime) : clientTime(clientTime) {}
};

struct PongMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.PongMessage", clientTime)
    double clientTime = 0;

    PongMessage() = default;
    explicit PongMessage(double clientTime) : clientTime(clientTime) {}
};

/// Client to server: a call of a server-RPC method; `segment` holds the arguments.
struct ServerRpcMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.ServerRpcMessage", objectId, serialId, methodHash, segment)
    std::uint32_t objectId = 0;
    std::uint8_t serialId = 0;
    std::uint16_t methodHash = 0;
    ArraySegment segment;
};

/// One client RPC; these travel back to back inside an InvokeRpcMessage.
struct ClientRpcMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.ClientRpcMessage", objectId, serialId, methodHash, segment)
    std::uint32_t objectId = 0;
    std::uint8_t serialId = 0;
    std::uint16_t methodHash = 0;
    ArraySegment segment;
};

/// Server to client: a block of ClientRpcMessage bodies.
struct InvokeRpcMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.InvokeRpcMessage", segment)
    ArraySegment segment;

    InvokeRpcMessage() = default;
    explicit InvokeRpcMessage(ArraySegment segment) : segment(segment) {}
};

struct SpawnMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.SpawnMessage", isOwner, objectId, sceneId, assetId, position, rotation, localScale,
                        segment)
    bool isOwner = false;
    std::uint32_t objectId = 0;
    std::uint64_t sceneId = 0;
    std::optional<std::string> assetId;
    Engine::Vector3 position{0.0f};
    Engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Engine::Vector3 localScale{1.0f};
    ArraySegment segment;
};

struct DespawnMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.DespawnMessage", objectId)
    std::uint32_t objectId = 0;

    DespawnMessage() = default;
    explicit DespawnMessage(std::uint32_t objectId) : objectId(objectId) {}
};

struct DestroyMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.DestroyMessage", objectId)
    std::uint32_t objectId = 0;

    DestroyMessage() = default;
    explicit DestroyMessage(std::uint32_t objectId) : objectId(objectId) {}
};

/// A spawned object has a new owner: `isOwner` tells the receiving client whether it is now the
/// owner. Not one of the first fifteen messages: a peer built without it drops the connection
/// on its unknown id, so only send it to clients built from the same message names.
struct OwnerMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.OwnerMessage", objectId, isOwner)
    std::uint32_t objectId = 0;
    bool isOwner = false;

    OwnerMessage() = default;
    OwnerMessage(std::uint32_t objectId, bool isOwner) : objectId(objectId), isOwner(isOwner) {}
};

/// The serialized state changes of one object.
struct EntityMessage : Message {
    CORVANE_NET_MESSAGE("Corvane.Net.EntityMessage", objectId, segment)
    std::uint32_t objectId = 0;
    ArraySegment segment;

    EntityMessage() = default;
    EntityMessage(std::uint32_t objectId, ArraySegment segment) : objectId(objectId), segment(segment) {}
};

}  // namespace Corvane::Net
