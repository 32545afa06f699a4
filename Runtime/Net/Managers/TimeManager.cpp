#include <corvane/net/managers/TimeManager.h>

#include <corvane/net/session/NetworkServer.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

double TimeManager::localTime() { return Engine::Time::unscaledTimeAsDouble(); }

double TimeManager::fixedTime() {
    if (!NetworkManager::Instance()) return 0;
    ServerManager* server = NetworkManager::Server();
    if (server && server->isActive) return localTime();
    ClientManager* client = NetworkManager::Client();
    if (client && client->connection) return client->connection->localTimeline;
    return 0;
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
    roundTripTime = NetworkAverage(NetworkConst::PingWindow);
}

void TimeManager::EarlyUpdate() {
    if (ServerManager* server = NetworkManager::Server()) server->EarlyUpdate();
    if (ClientManager* client = NetworkManager::Client()) client->EarlyUpdate();
}

void TimeManager::AfterUpdate() {
    if (ServerManager* server = NetworkManager::Server()) server->AfterUpdate();
    if (ClientManager* client = NetworkManager::Client()) client->AfterUpdate();
}

}  // namespace Corvane::Net
