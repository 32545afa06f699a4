/*
 * Hooks the default network context into the engine's frame loop and keeps the round-trip estimate
 * up to date. Update stamps a ping with the local time, and Ping subtracts the returned stamp from
 * the local time at arrival, so both readings come from one clock and the server's clock plays no
 * part.
 */
#include <corvane/net/managers/TimeManager.h>

#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetContext.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

double TimeManager::fixedTime() {
    const NetContext* context = NetContext::Default();
    return context ? context->fixedTime() : 0;
}

void TimeManager::OnCreate() {
    if (!Engine::Application::isPlaying()) return;
    // Equal callbacks are not added twice, so a second creation step changes nothing.
    Engine::FrameLoop::AddSystem(Engine::LoopPhase::Early, "NetworkManager",
                                 Engine::Delegate<>(this, &TimeManager::EarlyUpdate));
    Engine::FrameLoop::AddSystem(Engine::LoopPhase::Late, "NetworkManager",
                                 Engine::Delegate<>(this, &TimeManager::AfterUpdate));
}

void TimeManager::Update() {
    const double now = localTime();
    // sendTime moves on even when there is no client to send with, so a client that starts between
    // two pings may wait up to one interval for its first.
    if (now - sendTime < NetworkConst::PingIntervalSeconds) return;
    if (ClientManager* client = NetworkManager::Client()) client->Send(PingMessage(now), Channel::Unreliable);
    sendTime = now;
}

void TimeManager::Ping(double clientTime) {
    roundTripTime.Calculate(localTime() - clientTime);
    OnPingUpdate(roundTripTime.value);
}

void TimeManager::Reset() {
    sendTime = 0;
    // A fresh average, so that samples from an earlier session do not weigh on the next.
    roundTripTime = NetworkAverage(NetworkConst::PingWindow);
}

void TimeManager::EarlyUpdate() {
    if (NetContext* context = NetContext::Default()) context->EarlyUpdate();
}

void TimeManager::AfterUpdate() {
    if (NetContext* context = NetContext::Default()) context->AfterUpdate();
}

}  // namespace Corvane::Net
