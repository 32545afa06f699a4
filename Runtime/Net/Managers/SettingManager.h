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

    /// Interest management (read when the server starts; off: every ready client sees every
    /// object): a client sees the objects within `viewRadius` of its player object, over a grid
    /// of `cellSize` cells, and keeps seeing one until it is `hysteresis` farther (see Visibility).
    bool interestManagement = false;
    float interestCellSize = 16;
    float interestViewRadius = 40;
    float interestHysteresis = 5;
    /// Bytes per send tick each client may get of the objects' unreliable updates, after what
    /// must arrive (0: no budget); an object left out goes at the latest after
    /// `sendBudgetMaxTicks` ticks (see SendBudget).
    std::uint32_t sendBudgetBytes = 0;
    std::uint32_t sendBudgetMaxTicks = 8;

    [[nodiscard]] CatchupSetting Catchup() const {
        return {catchupNegativeThreshold, catchupPositiveThreshold, catchupSpeed, slowdownSpeed};
    }
};

}  // namespace Corvane::Net
