#pragma once
// NetworkTransform: keeps the local position, rotation and scale of one transform in step. The
// side with authority (the server for server-to-client objects, the owning client for
// client-to-server ones) samples the transform once per send interval (or every N intervals)
// and sends only the parts that moved more than their sensitivity, as unreliable remote calls;
// the others store what arrives as timed snapshots and play them back against the connection
// timeline. A client-driven object is relayed by the server to every client. The component
// owns its two snapshot buffers; `target` is a transform on the same object or below it.
//
// With `compression` on, updates travel in the quantized form of TransformQuantizer through two
// calls of their own; the plain calls stay as they are and are always understood. Both sides
// read the setting from the same template: the spawn payload carries the setting's fingerprint
// after the plain fields, a client whose setting differs drops the compressed updates it gets
// (counted, logged) and sends the plain form, and a side with compression off drops compressed
// updates the same way, so a mismatch never turns into wrong positions.
#include <cstdint>
#include <limits>
#include <optional>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/net/session/Snapshot.h>
#include <corvane/net/session/SnapshotBuffer.h>
#include <corvane/net/wire/RateLimitedLog.h>
#include <corvane/net/wire/TransformQuantizer.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Transform.h>

namespace Corvane::Net {

class NetworkTransform : public NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(NetworkTransform, "Corvane.Net.NetworkTransform")
    CORVANE_SERVER_RPC_ON(Unreliable, ClientToServerSync, std::optional<Engine::Vector3>,
                          std::optional<Engine::Quaternion>, std::optional<Engine::Vector3>)
    CORVANE_CLIENT_RPC_ON(Unreliable, RpcServerToClientSync, std::optional<Engine::Vector3>,
                          std::optional<Engine::Quaternion>, std::optional<Engine::Vector3>)
    CORVANE_SERVER_RPC_ON(Unreliable, ClientToServerSyncQuantized, QuantizedTransform)
    CORVANE_CLIENT_RPC_ON(Unreliable, RpcServerToClientSyncQuantized, QuantizedTransform)

    static void Reflect(Engine::TypeBuilder<NetworkTransform>& type);

    void OnOwnerChanged() override;

    SnapshotBuffer<SnapshotTransform> clientSnapshots;
    SnapshotBuffer<SnapshotTransform> serverSnapshots;
    bool positionChanged = false;
    bool rotationChanged = false;
    bool scaleChanged = false;
    std::uint32_t sendIntervalCounter = 0;
    bool cachedSnapshotComparison = false;
    bool hasSentUnchangedPosition = false;
    double lastSendIntervalTime = -1.7976931348623157e308;
    SnapshotTransform lastSnapshot{0, 0, Engine::Vector3(0.0f), Engine::Quaternion(0.0f, 0.0f, 0.0f, 0.0f),
                                   Engine::Vector3(0.0f)};
    /// Send every this many send intervals (at least 1).
    std::uint32_t sendIntervalMultiplier = 1;
    float bufferResetMultiplier = 3;
    /// The synchronised transform; empty: the object's own.
    Engine::Handle<Engine::Transform> target;
    bool positionSync = true;
    bool rotationSync = false;
    bool scaleSync = false;
    bool positionInterpolate = true;
    bool rotationInterpolate = false;
    bool scaleInterpolate = false;
    float positionSensitivity = 0.01f;
    float rotationSensitivity = 0.01f;
    float scaleSensitivity = 0.01f;
    /// Quantized updates between peers with the same setting (off: the plain form, as always).
    TransformCompression compression;
    /// Compressed updates this side received and dropped: compression is off here, the
    /// sender's setting differs, or the bytes do not decode.
    std::uint64_t droppedCompressedUpdates = 0;

    /// What the server accepts from the owner of a client-driven object. Non-finite values are
    /// always refused (the whole update). With `useBounds` positions are clamped into
    /// [boundsMin, boundsMax]; with `maxSpeed` > 0 a move is clamped to what that speed covers
    /// since the last accepted update (the first update has nothing to measure against; the
    /// time is the client's but never more than passed on the server, see Constrain). Both off
    /// by default. An update whose batch time is not finite is refused too. Only what was
    /// accepted is relayed.
    bool useBounds = false;
    Engine::Vector3 boundsMin = Engine::Vector3(0.0f);
    Engine::Vector3 boundsMax = Engine::Vector3(0.0f);
    float maxSpeed = 0;
    /// Updates taken from the owner, refused for non-finite values, and positions clamped by
    /// bounds or speed (among those taken).
    std::uint64_t acceptedUpdates = 0;
    std::uint64_t refusedUpdates = 0;
    std::uint64_t clampedUpdates = 0;

    /// Whether this side moves the object.
    [[nodiscard]] bool isAuthority() const;
    [[nodiscard]] double timeStampAdjustment() const;

    void OnSerialize(NetworkWriter& writer, bool start) override;
    void OnDeserialize(NetworkReader& reader, bool start) override;
    /// Clears both snapshot buffers.
    void Reset();

protected:
    void OnCreate() override;
    void Update() override;
    void LateStep() override;

private:
    [[nodiscard]] Engine::Transform* Target() const;
    [[nodiscard]] double SendInterval() const;
    void CheckSendTime();
    [[nodiscard]] bool CompareSnapshots(const SnapshotTransform& current);
    void ServerInterpolation();
    void ClientInterpolation();
    void Apply(const SnapshotTransform& interpolated, const SnapshotTransform& end);
    void ServerBroadcast();
    void ClientBroadcast();
    /// Steps 3 to 7 of both broadcasts; `toServer` picks the call.
    void Broadcast(bool toServer);
    /// The two calls in the form this side sends: quantized when compression is on (and, on a
    /// client, agreed with the server's at spawn), plain otherwise. False when a value cannot
    /// be quantized (not finite): nothing is sent.
    bool SendToServer(Channel channel, const std::optional<Engine::Vector3>& position,
                      const std::optional<Engine::Quaternion>& rotation, const std::optional<Engine::Vector3>& scale);
    bool SendToClients(Channel channel, const std::optional<Engine::Vector3>& position,
                       const std::optional<Engine::Quaternion>& rotation, const std::optional<Engine::Vector3>& scale);
    bool Quantize(const TransformQuantizer& quantizer, const std::optional<Engine::Vector3>& position,
                  const std::optional<Engine::Quaternion>& rotation, const std::optional<Engine::Vector3>& scale,
                  QuantizedTransform& packed);
    /// The quantizer of `compression` when it is on and valid (remade when the setting changed;
    /// an invalid setting is logged once and leaves the plain form).
    [[nodiscard]] const TransformQuantizer* ActiveQuantizer();
    /// Counts and logs a compressed update this side cannot take.
    void DropCompressed(const char* why);
    std::optional<TransformQuantizer> quantizer;
    std::optional<TransformCompression> quantizerSetting;
    /// On a client: the server's spawn payload carried the fingerprint of this side's setting.
    bool compressionAgreed = false;
    /// Own transforms that could not be compressed (a game fault that repeats every tick).
    RateLimitedLog unsendableLog{Engine::LogLevel::Warning, 10.0};
    void AddSnapshot(SnapshotBuffer<SnapshotTransform>& buffer, double timeStamp,
                     const std::optional<Engine::Vector3>& position, const std::optional<Engine::Quaternion>& rotation,
                     const std::optional<Engine::Vector3>& scale);
    /// The owner's position clamped to the bounds and the speed limit; `timeStamp` is the
    /// update's snapshot time.
    [[nodiscard]] Engine::Vector3 Constrain(const Engine::Vector3& position, double timeStamp);
    // Time stamp of the last update accepted from the owner (none yet: NaN), the server's local
    // time then, and the server time not yet spent on moves (seconds, at most MaxSpeedCredit).
    double lastAcceptedStamp = std::numeric_limits<double>::quiet_NaN();
    double lastAcceptedLocal = 0;
    double speedCredit = 0;
    static constexpr double MaxSpeedCredit = 1.0;
    /// Clears both buffers when `remoteTime` lies too far past the newest snapshot of `buffer`.
    void ResetIfLate(const SnapshotBuffer<SnapshotTransform>& buffer, double remoteTime);
};

}  // namespace Corvane::Net
