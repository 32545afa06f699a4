#pragma once
// SettingManager (of the network runtime, not the framework's path settings): the tuning of
// snapshot interpolation. One instance, a component of the network manager; connections read
// it live at each snapshot insert, and a client's timeline writes its dynamically adjusted
// buffer-time multiplier back into it.
#include <cstdint>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/SnapshotUtils.h>

namespace Corvane::Net {

class SettingManager : public Corvane::Component<NetworkManager> {
public:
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

}  // namespace Corvane::Net
