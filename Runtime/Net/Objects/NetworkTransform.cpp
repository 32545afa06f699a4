/*
 * Runs one transform's updates in two halves: LateStep samples and sends, Update plays stored
 * snapshots back. Going out, CheckSendTime tells whether a send is due, Broadcast picks the parts
 * and the channel, and SendToServer or SendToClients picks the plain or the compressed call.
 * Coming in, the compressed handlers decode and hand over to the plain ones, which store a whole
 * pose through AddSnapshot. On the server an owner's position passes Constrain when a limit is
 * set, and the accepted result is relayed. compressionAgreed, settled in OnDeserialize at spawn,
 * decides which form a client sends and whether it takes compressed updates.
 */
#include <corvane/net/objects/NetworkTransform.h>

#include <algorithm>
#include <cmath>

#include <corvane/net/session/ClientLog.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/platform/Time.h>

ENGINE_TYPE("Corvane.Net", Corvane::Net::NetworkTransform, Engine::Behaviour);

namespace Corvane::Net {

// The settings a template may carry (the synchronised target is the object's own transform).
void NetworkTransform::Reflect(Engine::TypeBuilder<NetworkTransform>& type) {
    // The server's limits (useBounds, boundsMin, boundsMax, maxSpeed) are not registered here.
    type.Field("sendIntervalMultiplier", &NetworkTransform::sendIntervalMultiplier)
        .Field("bufferResetMultiplier", &NetworkTransform::bufferResetMultiplier)
        .Field("positionSync", &NetworkTransform::positionSync)
        .Field("rotationSync", &NetworkTransform::rotationSync)
        .Field("scaleSync", &NetworkTransform::scaleSync)
        .Field("positionInterpolate", &NetworkTransform::positionInterpolate)
        .Field("rotationInterpolate", &NetworkTransform::rotationInterpolate)
        .Field("scaleInterpolate", &NetworkTransform::scaleInterpolate)
        .Field("positionSensitivity", &NetworkTransform::positionSensitivity)
        .Field("rotationSensitivity", &NetworkTransform::rotationSensitivity)
        .Field("scaleSensitivity", &NetworkTransform::scaleSensitivity)
        .Field("compression", &NetworkTransform::compression);
}

namespace {

// Left squared to save a square root; callers compare it with the square of their sensitivity.
float SquaredDistance(const Engine::Vector3& a, const Engine::Vector3& b) {
    const Engine::Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool Finite(const Engine::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Engine::Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
template <class T>
bool Finite(const std::optional<T>& value) {
    // A part that was not sent counts as finite, so only values that did arrive can get an update
    // refused.
    return !value || Finite(*value);
}

float AngleDegrees(const Engine::Quaternion& a, const Engine::Quaternion& b) {
    const float dot = std::min(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f);
    return dot > 0.999999f ? 0.0f : 2.0f * std::acos(dot) * 57.29578f;
}

}  // namespace

double NetworkTransform::SendInterval() const {
    const ObjectContext* session = network();
    // Without a session the interval comes from SendIntervalOf(30), so the timing code needs no
    // null check of its own.
    return static_cast<double>(session ? session->sendInterval() : SendIntervalOf(30));
}

Engine::Transform* NetworkTransform::Target() const {
    Engine::Transform* own = target.get();
    return own ? own : transform();
}

void NetworkTransform::OnCreate() {
    if (!target) target = transform();
}

// The client test comes first, so a process that is both server and client answers as a client:
// false for a server-to-client object. Update and LateStep therefore ask isServer() before they
// ask this.
bool NetworkTransform::isAuthority() const {
    if (isClient()) return syncDirection == SyncMode::ClientToServer && isOwner();
    return syncDirection == SyncMode::ServerToClient;
}

// Moves a received snapshot's time later by the intervals the sender skips, so playback reaches it
// later and the longer gap between updates is covered. With an interval of 0.05 s and a multiplier
// of 3 that is 0.1 s; with 1 it is 0. The multiplier is unsigned and must be at least 1 for the
// subtraction to hold.
double NetworkTransform::timeStampAdjustment() const {
    return static_cast<double>(static_cast<float>(SendInterval()) * static_cast<float>(sendIntervalMultiplier - 1));
}

void NetworkTransform::Reset() {
    serverSnapshots.Clear();
    clientSnapshots.Clear();
}

void NetworkTransform::OnOwnerChanged() {
    // The snapshots and the last accepted time stamp came from the previous owner's clock; the
    // next owner starts a new playback (and its first update is not measured against the old
    // owner's time for the speed limit).
    Reset();
    // Makes the side that now has authority send the pose once at its next due time, even if the
    // object is standing still.
    hasSentUnchangedPosition = false;
    lastAcceptedStamp = std::numeric_limits<double>::quiet_NaN();
    // Time banked under the old owner must not pay for the new owner's moves.
    speedCredit = 0;
}

// Nothing in the payload says which parts it holds, so OnDeserialize must read the same parts in
// the same order under the same three sync flags.
void NetworkTransform::OnSerialize(NetworkWriter& writer, bool start) {
    if (!start) return;
    const Engine::Transform* t = Target();
    if (positionSync) StreamExtensions::WriteVector3(writer, t->localPosition());
    if (rotationSync) StreamExtensions::WriteQuaternion(writer, t->localRotation());
    if (scaleSync) StreamExtensions::WriteVector3(writer, t->localScale());
    // The receiver checks that it decodes compressed updates as this side encodes them.
    if (const TransformQuantizer* q = ActiveQuantizer()) writer.WriteUInt(q->Fingerprint());
}

void NetworkTransform::OnDeserialize(NetworkReader& reader, bool start) {
    if (!start) return;
    Engine::Transform* t = Target();
    if (positionSync) t->SetLocalPosition(StreamExtensions::ReadVector3(reader));
    if (rotationSync) t->SetLocalRotation(StreamExtensions::ReadQuaternion(reader));
    if (scaleSync) t->SetLocalScale(StreamExtensions::ReadVector3(reader));
    // Starts as not agreed on every spawn, so a client with compression off, or one that finds no
    // fingerprint, stays with the plain form.
    compressionAgreed = false;
    if (const TransformQuantizer* q = ActiveQuantizer()) {
        // A sender without compression wrote nothing more: what is left belongs to the next
        // section (the section's length check then realigns the reader and says so).
        const bool carried = reader.Residue() >= 4;
        // The fingerprint is read only if its four bytes are there; the && keeps a short payload
        // from being read past its end.
        compressionAgreed = carried && reader.ReadUInt() == q->Fingerprint();
        if (!compressionAgreed)
            Engine::Log::Error("NetworkTransform " + DescribeForLog() +
                               ": the spawning side's transform compression differs from this side's (or is off); "
                               "its compressed updates are dropped and this side sends the plain form");
    }
}

// A server always takes the first branch, even when it is a client too, so a transform is never
// played back from both buffers in one step.
void NetworkTransform::Update() {
    if (isServer()) {
        ServerInterpolation();
    } else if (isClient() && !isAuthority()) {
        ClientInterpolation();
    }
}

void NetworkTransform::LateStep() {
    if (isServer()) {
        ServerBroadcast();
    } else if (isClient() && isAuthority()) {
        ClientBroadcast();
    }
}

void NetworkTransform::ServerInterpolation() {
    // For a server-to-client object the server's own transform is the source and must not be
    // overwritten by playback.
    if (serverSnapshots.Empty() || syncDirection != SyncMode::ClientToServer) return;
    NetworkClient* owner = connection();
    // When the owner is this very process, the object is already moved here, and playback would
    // fight it.
    if (!owner || isOwner()) return;
    SnapshotTransform start, end;
    double t = 0;
    // The owner's snapshots carry stamps from the owner's clock, so they are played on that
    // connection's timeline and not on the server's time.
    SnapshotUtils::StepInterpolation(serverSnapshots, owner->remoteTimeline, start, end, t);
    Apply(SnapshotTransform::Interpolate(start, end, t), end);
}

void NetworkTransform::ClientInterpolation() {
    if (clientSnapshots.Empty()) return;
    // Each client plays at its own connection's timeline.
    const ObjectContext* session = network();
    const double timeline = session ? session->fixedTime() : 0;
    SnapshotTransform start, end;
    double t = 0;
    SnapshotUtils::StepInterpolation(clientSnapshots, timeline, start, end, t);
    Apply(SnapshotTransform::Interpolate(start, end, t), end);
}

// A part without interpolation jumps to the end snapshot. Parts whose sync flag is off are left
// alone, even though a full-state update carries them.
void NetworkTransform::Apply(const SnapshotTransform& interpolated, const SnapshotTransform& end) {
    Engine::Transform* t = Target();
    if (positionSync) t->SetLocalPosition(positionInterpolate ? interpolated.position : end.position);
    if (rotationSync) t->SetLocalRotation(rotationInterpolate ? interpolated.rotation : end.rotation);
    if (scaleSync) t->SetLocalScale(scaleInterpolate ? interpolated.localScale : end.localScale);
}

void NetworkTransform::CheckSendTime() {
    // The counter equals the multiplier for one call only, the one in which a send is due; the
    // next call starts the count again. With a multiplier of 2 the due times go 1 (wait), 2
    // (send), 1, 2.
    if (sendIntervalCounter == sendIntervalMultiplier) sendIntervalCounter = 0;
    const double interval = SendInterval();
    const double now = LocalTime();
    if (now >= lastSendIntervalTime + interval) {
        // Snaps to a multiple of the interval so that frame jitter does not add up. With an
        // interval of 0.05, a call at 1.07 stores 1.05 and the next is due at 1.10. A late call
        // counts once, however many intervals it missed. A zero interval skips the division and
        // makes every call due.
        if (interval > 0) lastSendIntervalTime = interval * std::trunc(now / interval);
        ++sendIntervalCounter;
    }
}

// Returns true when nothing moved, and leaves the three flags behind for Broadcast to pick the
// parts by. It compares with the last moving update, not with the previous tick, so slow drift
// adds up: at 0.004 a tick and a sensitivity of 0.01, the third tick (0.012) counts as a change.
bool NetworkTransform::CompareSnapshots(const SnapshotTransform& current) {
    positionChanged =
        SquaredDistance(lastSnapshot.position, current.position) > positionSensitivity * positionSensitivity;
    // lastSnapshot starts with an all-zero rotation, whose dot product with anything is 0; that
    // reads as 180 degrees, so the first comparison normally reports a change.
    rotationChanged = AngleDegrees(lastSnapshot.rotation, current.rotation) > rotationSensitivity;
    scaleChanged = SquaredDistance(lastSnapshot.localScale, current.localScale) > scaleSensitivity * scaleSensitivity;
    return !positionChanged && !rotationChanged && !scaleChanged;
}

void NetworkTransform::ServerBroadcast() {
    CheckSendTime();
    if (sendIntervalCounter != sendIntervalMultiplier) return;
    // A client-driven object reaches the clients through the relay in RpcMethodClientToServerSync;
    // the server samples it here only when it is itself the owning client.
    if (syncDirection == SyncMode::ClientToServer && !isAuthority()) return;
    Broadcast(false);
}

void NetworkTransform::ClientBroadcast() {
    const ObjectContext* session = network();
    // Tested before CheckSendTime, so intervals that pass while the client is not ready are not
    // counted.
    if (!session || !session->clientReady()) return;
    CheckSendTime();
    if (sendIntervalCounter != sendIntervalMultiplier) return;
    Broadcast(true);
}

void NetworkTransform::Broadcast(bool toServer) {
    const Engine::Transform* t = Target();
    const SnapshotTransform current(LocalTime(), 0, t->localPosition(), t->localRotation(),
                                    t->localScale());
    cachedSnapshotComparison = CompareSnapshots(current);
    const bool full = NetworkObject::sendFullState;
    // After a move the first unchanged sample still goes out, as the stop update; from then on
    // nothing is sent until a part changes or full state is asked for.
    if (cachedSnapshotComparison && hasSentUnchangedPosition && !full) return;
    // The update that marks a stop carries the whole synchronised pose and goes reliably: if
    // it carried nothing and the last moving update was lost, the others would stay wrong
    // until the object moved again.
    const bool stop = cachedSnapshotComparison && !full;
    std::optional<Engine::Vector3> position, scale;
    std::optional<Engine::Quaternion> rotation;
    // A full-state send carries all three parts whatever the sync flags say; otherwise a part
    // needs its flag and either a change or a stop.
    if (full || (positionSync && (positionChanged || stop))) position = current.position;
    if (full || (rotationSync && (rotationChanged || stop))) rotation = current.rotation;
    if (full || (scaleSync && (scaleChanged || stop))) scale = current.localScale;
    const Channel channel = stop ? Channel::Reliable : Channel::Unreliable;
    const bool sent = toServer ? SendToServer(channel, position, rotation, scale)
                               : SendToClients(channel, position, rotation, scale);
    // Leaves the send state untouched, so the same change or stop is tried again at the next due
    // time.
    if (!sent) return;
    if (cachedSnapshotComparison) {
        hasSentUnchangedPosition = true;
    } else {
        hasSentUnchangedPosition = false;
        // Updated only by a moving send. After a stop the older reference stays, so later drift is
        // still measured from it.
        lastSnapshot = current;
    }
}

void NetworkTransform::ResetIfLate(const SnapshotBuffer<SnapshotTransform>& buffer, double remoteTime) {
    if (buffer.Empty()) return;
    const float window =
        bufferResetMultiplier * static_cast<float>(sendIntervalMultiplier) * static_cast<float>(SendInterval());
    // A long gap means the stored snapshots belong to an earlier stretch of movement, and playing
    // from them would slide the object slowly across the gap. With the default factor 3,
    // multiplier 1 and an interval of 0.05 s, an update more than 0.15 s past the newest stamp
    // starts afresh.
    if (remoteTime > buffer[buffer.Count() - 1].remoteTime + static_cast<double>(window)) Reset();
}

void NetworkTransform::AddSnapshot(SnapshotBuffer<SnapshotTransform>& buffer, double timeStamp,
                                   const std::optional<Engine::Vector3>& position,
                                   const std::optional<Engine::Quaternion>& rotation,
                                   const std::optional<Engine::Vector3>& scale) {
    const Engine::Transform* t = Target();
    // Parts that were not sent are taken from the newest snapshot, or from the live transform when
    // the buffer is empty, so every stored snapshot is a whole pose. The live transform lags
    // behind the buffer during playback, which is why it comes second.
    const SnapshotTransform* newest = buffer.Empty() ? nullptr : &buffer[buffer.Count() - 1];
    const Engine::Vector3 p = position ? *position : newest ? newest->position : t->localPosition();
    const Engine::Quaternion r = rotation ? *rotation : newest ? newest->rotation : t->localRotation();
    const Engine::Vector3 s = scale ? *scale : newest ? newest->localScale : t->localScale();
    buffer.Store(SnapshotTransform(timeStamp, LocalTime(), p, r, s));
}

// Limits the speed first and applies the bounds last, so the result lies inside the bounds even
// when a shortened step does not. It reads the previous accepted stamp and local time, so the
// caller may replace them only afterwards.
Engine::Vector3 NetworkTransform::Constrain(const Engine::Vector3& position, double timeStamp) {
    Engine::Vector3 p = position;
    // The first update has no earlier time to measure a speed against (the bounds still hold).
    if (maxSpeed > 0 && !std::isnan(lastAcceptedStamp)) {
        // Measured from the newest accepted position, which already includes earlier clamping, and
        // not from the delayed pose on screen.
        const Engine::Vector3 from =
            serverSnapshots.Empty() ? Target()->localPosition() : serverSnapshots[serverSnapshots.Count() - 1].position;
        // The stamps are the client's to choose: a move is paid for with time that passed here
        // (banked up to a second, so that updates bunched by the link still pass), never more.
        const double now = LocalTime();
        speedCredit = std::min(MaxSpeedCredit, speedCredit + std::max(0.0, now - lastAcceptedLocal));
        // The smaller of claimed and banked time counts, and it is spent. With maxSpeed 5, a
        // sensitivity of 0.01 and 0.1 s of each, reach is 0.51; a move of 2 units is then scaled
        // by 0.255 along its own direction.
        const double elapsed = std::min(std::max(0.0, timeStamp - lastAcceptedStamp), speedCredit);
        speedCredit -= elapsed;
        const double reach = static_cast<double>(maxSpeed) * elapsed + static_cast<double>(positionSensitivity);
        const Engine::Vector3 step = p - from;
        const double distance = std::sqrt(static_cast<double>(step.x) * step.x + static_cast<double>(step.y) * step.y +
                                          static_cast<double>(step.z) * step.z);
        if (distance > reach) p = from + step * static_cast<float>(reach / distance);
    }
    if (useBounds) {
        // std::clamp needs its low end not above its high end; the inner max keeps that true for
        // reversed bounds, where the axis is pinned to boundsMin.
        p.x = std::clamp(p.x, boundsMin.x, std::max(boundsMin.x, boundsMax.x));
        p.y = std::clamp(p.y, boundsMin.y, std::max(boundsMin.y, boundsMax.y));
        p.z = std::clamp(p.z, boundsMin.z, std::max(boundsMin.z, boundsMax.z));
    }
    return p;
}

// Server: an update from the owning client, checked, stored for interpolation and relayed to
// everyone. What was refused (or did not fit the buffer) is not relayed either.
void NetworkTransform::RpcMethodClientToServerSync(std::optional<Engine::Vector3> position,
                                                   std::optional<Engine::Quaternion> rotation,
                                                   std::optional<Engine::Vector3> scale) {
    if (syncDirection != SyncMode::ClientToServer) return;
    NetworkClient* owner = connection();
    if (!owner) return;
    // Checked before anything is stored, because one NaN would spread through interpolation, the
    // speed limit and the relay.
    if (!Finite(position) || !Finite(rotation) || !Finite(scale) || !std::isfinite(owner->remoteTime)) {
        ++refusedUpdates;
        ClientLog::Warning(ClientLogKind::BadInput, [&] {
            return "client " + std::to_string(owner->clientId) + " sent a non-finite transform or time for object " +
                   std::to_string(objectId()) + ": refused";
        });
        return;
    }
    // Comes before any state changes, so an update dropped for lack of room leaves the accepted
    // stamp and the speed credit as they were.
    if (static_cast<std::int32_t>(serverSnapshots.Count()) >= owner->snapshotBufferSizeLimit) return;
    ResetIfLate(serverSnapshots, owner->remoteTime);
    const double stamp = owner->remoteTime + timeStampAdjustment();
    if (position && (useBounds || maxSpeed > 0)) {
        const Engine::Vector3 accepted = Constrain(*position, stamp);
        // An exact comparison is right here: Constrain returns the position unchanged when no
        // limit applies.
        if (accepted.x != position->x || accepted.y != position->y || accepted.z != position->z) {
            ++clampedUpdates;
            ClientLog::Warning(ClientLogKind::BadInput, [&] {
                return "client " + std::to_string(owner->clientId) + " moved object " + std::to_string(objectId()) +
                       " out of bounds or too fast: clamped";
            });
            // From here on the clamped value replaces the sent one, both in the buffer and in the
            // relay.
            position = accepted;
        }
    }
    // Set after Constrain, which measures this update against the one before it.
    lastAcceptedStamp = stamp;
    lastAcceptedLocal = LocalTime();
    ++acceptedUpdates;
    AddSnapshot(serverSnapshots, stamp, position, rotation, scale);
    // Relayed on the channel it came on: a stop sent reliably is relayed reliably.
    const ObjectContext* session = network();
    SendToClients(session && session->serverClients() ? session->serverRpcChannel() : Channel::Unreliable, position,
                  rotation, scale);
}

// Client: an update from the server (also the relay of a client-driven object).
void NetworkTransform::RpcMethodRpcServerToClientSync(std::optional<Engine::Vector3> position,
                                                      std::optional<Engine::Quaternion> rotation,
                                                      std::optional<Engine::Vector3> scale) {
    // The relay also reaches the owning client; storing it there would fill a buffer that its own
    // movement never plays.
    if (isServer() || isAuthority()) return;
    const ObjectContext* session = network();
    NetworkServer* link = session ? session->clientConnection() : nullptr;
    if (!link) return;
    const double remoteTime = link->remoteTime;
    // Must run before the new snapshot is stored, or the gap would be measured against the update
    // itself.
    ResetIfLate(clientSnapshots, remoteTime);
    AddSnapshot(clientSnapshots, remoteTime + timeStampAdjustment(), position, rotation, scale);
}

// The pointer refers to the cached member and holds only until the setting changes, so callers
// fetch it anew for each update.
const TransformQuantizer* NetworkTransform::ActiveQuantizer() {
    if (!compression.enabled) return nullptr;
    const auto same = [](const TransformCompression& a, const TransformCompression& b) {
        return a.positionPrecision == b.positionPrecision && a.positionRange == b.positionRange &&
               a.rotationBits == b.rotationBits;
    };
    if (!quantizerSetting || !same(*quantizerSetting, compression)) {
        // Remembered even when Make fails, so a bad setting is tried and logged once, not on every
        // update.
        quantizerSetting = compression;
        std::string error;
        quantizer = TransformQuantizer::Make(compression, &error);
        if (!quantizer)
            Engine::Log::Error("NetworkTransform " + DescribeForLog() + ": compression setting refused, " + error +
                               "; updates are sent in the plain form");
    }
    return quantizer ? &*quantizer : nullptr;
}

bool NetworkTransform::Quantize(const TransformQuantizer& q, const std::optional<Engine::Vector3>& position,
                                const std::optional<Engine::Quaternion>& rotation,
                                const std::optional<Engine::Vector3>& scale, QuantizedTransform& packed) {
    if (q.Encode(position, rotation, scale, packed)) return true;
    unsendableLog.HitWith(Engine::Time::realTimeAsDouble(), [&] {
        return "NetworkTransform " + DescribeForLog() + ": a transform that is not finite cannot be compressed: not sent";
    });
    return false;
}

bool NetworkTransform::SendToServer(Channel channel, const std::optional<Engine::Vector3>& position,
                                    const std::optional<Engine::Quaternion>& rotation,
                                    const std::optional<Engine::Vector3>& scale) {
    // The server drops what it cannot decode, so a client compresses only after the fingerprints
    // matched at spawn.
    const TransformQuantizer* q = compressionAgreed ? ActiveQuantizer() : nullptr;
    if (!q) {
        ClientToServerSyncOn(channel, position, rotation, scale);
        return true;
    }
    QuantizedTransform packed;
    if (!Quantize(*q, position, rotation, scale, packed)) return false;
    ClientToServerSyncQuantizedOn(channel, packed);
    return true;
}

bool NetworkTransform::SendToClients(Channel channel, const std::optional<Engine::Vector3>& position,
                                     const std::optional<Engine::Quaternion>& rotation,
                                     const std::optional<Engine::Vector3>& scale) {
    // No agreement is needed in this direction: each client compares fingerprints itself and drops
    // what does not match.
    const TransformQuantizer* q = ActiveQuantizer();
    if (!q) {
        RpcServerToClientSyncOn(channel, position, rotation, scale);
        return true;
    }
    QuantizedTransform packed;
    if (!Quantize(*q, position, rotation, scale, packed)) return false;
    RpcServerToClientSyncQuantizedOn(channel, packed);
    return true;
}

void NetworkTransform::DropCompressed(const char* why) {
    ++droppedCompressedUpdates;
    ClientLog::Warning(ClientLogKind::BadInput, [&] {
        return "NetworkTransform " + DescribeForLog() + ": compressed transform update dropped, " + why;
    });
}

// Server: a compressed update from the owning client, taken as the plain one once unpacked.
void NetworkTransform::RpcMethodClientToServerSyncQuantized(QuantizedTransform packed) {
    if (syncDirection != SyncMode::ClientToServer || !connection()) return;
    const TransformQuantizer* q = ActiveQuantizer();
    if (!q) return DropCompressed("compression is off here");
    std::optional<Engine::Vector3> position, scale;
    std::optional<Engine::Quaternion> rotation;
    if (!q->Decode(packed, position, rotation, scale)) return DropCompressed("its bytes do not fit this side's setting");
    // The decoded values go through the same finite check, buffer limit, bounds and speed limit as
    // plain ones, and the relay encodes the accepted result again.
    RpcMethodClientToServerSync(position, rotation, scale);
}

// Client: a compressed update from the server.
void NetworkTransform::RpcMethodRpcServerToClientSyncQuantized(QuantizedTransform packed) {
    // Comes before the drop checks, so a side that ignores these updates anyway does not count
    // them as dropped.
    if (isServer() || isAuthority()) return;
    const TransformQuantizer* q = ActiveQuantizer();
    if (!q) return DropCompressed("compression is off here");
    // A differing setting could still decode, but into wrong values, so agreement is required
    // before Decode is tried.
    if (!compressionAgreed) return DropCompressed("the server's setting differs from this side's");
    std::optional<Engine::Vector3> position, scale;
    std::optional<Engine::Quaternion> rotation;
    if (!q->Decode(packed, position, rotation, scale)) return DropCompressed("its bytes do not fit this side's setting");
    RpcMethodRpcServerToClientSync(position, rotation, scale);
}

}  // namespace Corvane::Net
