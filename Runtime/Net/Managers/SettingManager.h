#pragma once
// SettingManager (of the network runtime, not the framework's path settings): the tuning of
// snapshot interpolation and of client budgets (the fields of SessionSetting). One instance, a
// component of the network manager, for the default context; a context of its own makes its
// own. Connections read it live at each snapshot insert, and a client's timeline writes its
// dynamically adjusted buffer-time multiplier back into it.
#include <cstdint>

#include <corvane/framework/Entity/Component.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/PeerContext.h>

namespace Corvane::Net {

class SettingManager : public Corvane::Component<NetworkManager>, public SessionSetting {
public:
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
};

}  // namespace Corvane::Net
