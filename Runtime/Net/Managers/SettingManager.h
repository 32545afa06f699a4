#pragma once
// SettingManager (of the network runtime, not the framework's path settings): the tuning of
// snapshot interpolation and of client budgets (the fields of SessionSetting). One instance, a
// component of the network manager, for the default context; a context of its own makes its
// own. Connections read it live at each snapshot insert, and a client's timeline writes its
// dynamically adjusted buffer-time multiplier back into it.
#include <corvane/framework/Entity/Component.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/PeerContext.h>

namespace Corvane::Net {

class SettingManager : public Corvane::Component<NetworkManager>, public SessionSetting {};

}  // namespace Corvane::Net
