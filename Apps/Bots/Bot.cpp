/*
 * Implements one client that talks to the server without a scene or player of its own. Transport
 * callbacks drive the state: a connect sends a ping and the ready message, received batches go
 * through the handler table, and a disconnect retires the link. The owner calls EarlyUpdate to
 * receive and then AfterUpdate to send, once per frame in that order. Both use the link only while
 * there is one, because it can vanish during a callback.
 */
#include "Apps/Bots/Bot.h"

#include <corvane/net/wire/NetworkConst.h>
#include <corvane/net/objects/NetworkUtils.h>
#include <corvane/net/wire/Messages.h>
#include <corvane/net/session/MessageDispatch.h>
#include <corvane/net/wire/NetworkMessage.h>
#include <corvane/platform/Object.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>

namespace Corvane::Bots {

using namespace Corvane::Net;

namespace {

// Gives the message type an entry in the table whose handler does nothing, so the bot takes these
// messages without spawning or changing objects.
template <MessageType T>
void Ignore(NetworkPeer::Handlers& handlers) {
    handlers[NetworkMessage::Id<T>] = MessageDispatch::Register<T>([](const T&) {});
}

}  // namespace

Bot::Bot(int index, std::int32_t tickRate) : number(index), tickRate(tickRate) {
    // Inactive while the tuning is set: the transport builds its UDP client when it is created.
    auto* object = Engine::SceneObject::Create("Bot" + std::to_string(index));
    object->SetActive(false);
    auto* transport = object->AddComponent<NetworkTransport>();
    transport->sendBufferSize = 256 * 1024;  // a thousand bots in one process: modest buffers
    transport->receiveBufferSize = 256 * 1024;
    object->SetActive(true);
    udp = transport;
    settings = std::make_unique<SettingManager>();
    // The delegates hold a plain pointer to this bot, so they must be cleared before it dies; the
    // destructor does that.
    transport->OnClientConnected.Add(Engine::Delegate<>(this, &Bot::OnConnected));
    transport->OnClientDisconnected.Add(Engine::Delegate<>(this, &Bot::OnDisconnected));
    transport->OnClientReceive.Add(Engine::Delegate<ArraySegment, Channel>(this, &Bot::OnReceive));
    RegisterHandlers();
}

Bot::~Bot() {
    // The handle gives null if the transport is already gone, and then there is nothing to clear
    // or destroy.
    if (NetworkTransport* transport = udp.get()) {
        transport->OnClientConnected.Clear();
        transport->OnClientDisconnected.Clear();
        transport->OnClientReceive.Clear();
        Engine::Object::Destroy(transport->sceneObject());
    }
}

void Bot::RegisterHandlers() {
    handlers[NetworkMessage::Id<PongMessage>] = MessageDispatch::Register<PongMessage>([this](const PongMessage& pong) {
        // The pong carries the bot's own send time back, so both ends of the difference come from
        // one clock. A ping sent at 12.00 and answered at 12.05 gives 0.05 s.
        const double trip = Engine::Time::unscaledTimeAsDouble() - pong.clientTime;
        roundTripTime.Calculate(trip);
        samples.push_back(trip);
        ++pongCount;
    });
    handlers[NetworkMessage::Id<SnapshotMessage>] =
        MessageDispatch::Register<SnapshotMessage>([this](const SnapshotMessage&) {
            // The first snapshot after the ready message is what makes ready() true and lets
            // AfterUpdate send the bot's own snapshots.
            confirmed = true;
            if (link) link->OnSnapshotMessage(SnapshotTime(link->remoteTime, Engine::Time::unscaledTimeAsDouble()));
        });
    handlers[NetworkMessage::Id<NotReadyMessage>] =
        MessageDispatch::Register<NotReadyMessage>([this](const NotReadyMessage&) {
            // No scene to load here: ready again at once.
            confirmed = false;
            if (link) link->Send(SetReadyMessage(), Channel::Reliable);
        });
    Ignore<SpawnMessage>(handlers);
    Ignore<DespawnMessage>(handlers);
    Ignore<DestroyMessage>(handlers);
    Ignore<EntityMessage>(handlers);
    Ignore<SceneMessage>(handlers);
    Ignore<InvokeRpcMessage>(handlers);
    Ignore<OwnerMessage>(handlers);
}

void Bot::Connect(const std::string& host, std::uint16_t port) {
    NetworkTransport* transport = udp.get();
    if (!transport) return;
    // The old link is parked, not destroyed at once, in case this is called from inside it. The
    // state and timers are reset before ClientConnect, so a callback during that call finds them
    // in place. Round trip samples and the disconnect count carry over to the new connection.
    retired = std::move(link);
    link = std::make_unique<NetworkServer>(transport, tickRate, settings.get());
    confirmed = false;
    sendTime = 0;
    pingTime = 0;
    current = State::Connecting;
    transport->address = host;
    transport->port = port;
    transport->ClientConnect(std::nullopt);
}

void Bot::Disconnect() {
    // Only asks the transport. The state, the reason and the link change in OnDisconnected.
    if (NetworkTransport* transport = udp.get()) transport->ClientDisconnect();
}

void Bot::OnConnected() {
    if (!link) return;
    current = State::Connected;
    const double now = Engine::Time::unscaledTimeAsDouble();
    link->Send(PingMessage(now), Channel::Unreliable);
    pingTime = now;
    // The link is marked ready on this side at once, but confirmed stays false until the server's
    // first snapshot arrives.
    link->isReady = true;
    link->Send(SetReadyMessage(), Channel::Reliable);
}

void Bot::OnDisconnected() {
    current = State::Disconnected;
    confirmed = false;
    ++disconnectCount;
    if (NetworkTransport* transport = udp.get()) reason = std::string(transport->disconnectReason());
    // Leaves link null, so later receives and updates skip this connection while the object itself
    // lives on until the next early step.
    retired = std::move(link);
}

void Bot::OnReceive(ArraySegment batch, Channel channel) {
    if (link) link->Receive(batch, channel, handlers, false);
}

void Bot::EarlyUpdate() {
    // Must come before the transport is polled: no call into the old link is running here, while
    // the poll may retire another one.
    retired.reset();
    if (NetworkTransport* transport = udp.get()) transport->ClientEarlyUpdate();
    if (link) link->UpdateInterpolation();
}

void Bot::AfterUpdate(double now) {
    if (current == State::Connected && link) {
        if (confirmed && NetworkUtils::HeartBeat(now, link->sendRate(), sendTime))
            link->Send(SnapshotMessage(), Channel::Unreliable);
        // Expects now from the same unscaled clock that OnConnected stored in pingTime; another
        // clock would upset the interval.
        if (now - pingTime >= NetworkConst::PingIntervalSeconds) {
            link->Send(PingMessage(now), Channel::Unreliable);
            pingTime = now;
        }
        link->OnUpdate();
    }
    // Runs after OnUpdate so that what the link hands over in this step can leave in the same
    // frame. It also runs without a connection.
    if (NetworkTransport* transport = udp.get()) transport->ClientAfterUpdate();
}

}  // namespace Corvane::Bots
