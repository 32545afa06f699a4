#pragma once
// PeerContext: what a connection needs from the session it belongs to, handed to it when it is
// made: the transport its batches go through, the tick rate (its send interval), the network
// settings it reads live, and, in a host, the way to the other half of this process. The
// network context of the managers implements it; FixedPeerContext serves a connection made on
// its own (a tool, a test) from a transport, a tick rate and settings.
//
// SessionSetting: the tuning of snapshot interpolation and of client budgets, read live by the
// connections at each snapshot insert and each admitted message. The network settings component
// of the managers is one.
#include <climits>
#include <cstdint>

#include <corvane/net/session/SnapshotUtils.h>
#include <corvane/net/wire/ArraySegment.h>
#include <corvane/net/wire/Channel.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

class Transport;
class NetworkServer;

struct SessionSetting {
    /// Buffer time in send intervals of a client's timeline of the server (adjusted live on a
    /// client); on a server its integer part raises each connection's snapshot limit above 64.
    double bufferTimeMultiplier = 2;
    /// Slow-down and catch-up thresholds, in send intervals, of drift minus buffer time.
    float catchupNegativeThreshold = -1;
    float catchupPositiveThreshold = 1;
    double catchupSpeed = 0.02f;
    double slowdownSpeed = 0.04f;
    /// Seconds of sends averaged by each drift average (window = tickRate × this).
    std::int32_t driftEmaDuration = 1;
    /// Recompute buffer-time multipliers from the measured jitter.
    bool dynamicAdjustment = true;
    float dynamicAdjustmentTolerance = 1;
    /// Seconds of sends averaged by each delivery-time average.
    std::int32_t deliveryTimeEmaDuration = 2;

    /// What one client may send a server per second (0 switches a budget off). Messages beyond
    /// it are dropped (the rest of their batch with them); a client over budget for
    /// `budgetAbuseSeconds` without a one-second break is disconnected. The host's own local
    /// client has no budget.
    float messagesPerSecond = 600;
    float rpcsPerSecond = 300;
    float budgetAbuseSeconds = 5;
    /// Bytes queued for one client (the transport's send queue and the batches not yet handed
    /// to it) at which the client is dropped as too slow (0: no cap).
    std::uint32_t maxQueuedBytes = 4u << 20;

    [[nodiscard]] CatchupSetting Catchup() const {
        return {catchupNegativeThreshold, catchupPositiveThreshold, catchupSpeed, slowdownSpeed};
    }
};

/// The network clock: the engine's unscaled time since start, in seconds, the stamp of every
/// batch and snapshot.
inline double LocalTime() { return Engine::Time::unscaledTimeAsDouble(); }

/// The send interval of a tick rate: 1 / tickRate in single precision; 0 for the largest one
/// (every frame a tick).
inline float SendIntervalOf(std::int32_t tickRate) {
    return tickRate == INT32_MAX ? 0.0f : 1.0f / static_cast<float>(tickRate);
}

class PeerContext {
public:
    virtual ~PeerContext() = default;

    /// Where the connections' batches go (null when there is none).
    [[nodiscard]] virtual Transport* transport() const = 0;
    /// Send ticks per second.
    [[nodiscard]] virtual std::int32_t tickRate() const = 0;
    /// The settings the connections read (null: the defaults).
    [[nodiscard]] virtual SessionSetting* setting() const = 0;
    [[nodiscard]] float sendInterval() const { return SendIntervalOf(tickRate()); }

    /// The server half and the client half of this context run together as a host: what one
    /// sends the other is handed over in memory.
    [[nodiscard]] virtual bool isHost() const { return false; }
    /// Host: hands one batch of the local client to the server half (as client 0).
    virtual void DeliverToServer(ArraySegment batch, Channel channel) {
        (void)batch;
        (void)channel;
    }
    /// Host: hands one batch of the server half to the local client.
    virtual void DeliverToClient(ArraySegment batch, Channel channel) {
        (void)batch;
        (void)channel;
    }
    /// Host: the local client's connection, where what the server sends client 0 waits.
    [[nodiscard]] virtual NetworkServer* localConnection() const { return nullptr; }
    /// The client's connection to the server was dropped: the client is not ready any more.
    virtual void OnServerConnectionDropped() {}

    /// The context of the connection whose messages this thread is handling right now, or none.
    /// Decoders that resolve what the bytes name (object ids) ask it, since the same id means a
    /// different object in each session of the process.
    [[nodiscard]] static PeerContext* Dispatching();

    /// Names `context` as the dispatching one on this thread for its lifetime, then restores the
    /// previous one (a host hands batches from one half to the other inside a handler).
    class DispatchScope {
    public:
        explicit DispatchScope(PeerContext& context);
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

    private:
        PeerContext* previous;
    };
};

/// A context of fixed parts for a connection of its own: `transport` and `setting` (either may
/// be null) must outlive the connections that use it.
class FixedPeerContext final : public PeerContext {
public:
    FixedPeerContext(Transport* transport, std::int32_t tickRate, SessionSetting* setting);

    /// Null once the transport was destroyed.
    [[nodiscard]] Transport* transport() const override;
    [[nodiscard]] std::int32_t tickRate() const override { return ownTickRate; }
    [[nodiscard]] SessionSetting* setting() const override { return ownSetting; }

private:
    Engine::Handle<Transport> ownTransport;
    std::int32_t ownTickRate;
    SessionSetting* ownSetting;
};

}  // namespace Corvane::Net
