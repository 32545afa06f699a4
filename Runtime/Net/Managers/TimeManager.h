#pragma once
// TimeManager: the network clock and the ping. It defines localTime (the engine's unscaled time
// since start, the stamp of every batch and snapshot), fixedTime (the clock client-side
// interpolation plays at), and when it is created it inserts the two network steps into the
// frame loop: the early step (server, then client: receive and advance the timelines) before
// every behaviour's update, and the late step (server, then client: broadcast and send) after
// every behaviour's late step. It measures the round trip to the server with ping and pong.
// A component of the network manager, serving its default context; the hooks stay for the rest
// of the run. A context of its own has no time manager: its owner drives its steps.
#include <corvane/framework/Entity/Component.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/session/NetworkAverage.h>
#include <corvane/platform/CallbackList.h>

namespace Corvane::Net {

class TimeManager : public Corvane::Component<NetworkManager> {
public:
    /// Local time at which the last ping was sent; 0 after a reset.
    double sendTime = 0;
    /// Told the new averaged round trip, in seconds, after each pong.
    Engine::CallbackList<double> OnPingUpdate;
    NetworkAverage roundTripTime{NetworkConst::PingWindow};

    /// The engine's unscaled time since start, in seconds.
    static double localTime() { return LocalTime(); }
    /// Of the default context: localTime on a server or host; a client's interpolated server
    /// clock; otherwise 0.
    static double fixedTime();

    /// Sends a ping when PingInterval has passed since the last one.
    void Update();
    /// A pong came back carrying `clientTime`.
    void Ping(double clientTime);
    void Reset();

    /// The frame-loop steps: server manager first, then client manager.
    void EarlyUpdate();
    void AfterUpdate();

protected:
    void OnCreate() override;
};

}  // namespace Corvane::Net
