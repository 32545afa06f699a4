#include "CorvanePair.h"

#include <mutex>

#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>

namespace Corvane::Bench {

namespace {

// Warnings and errors of the UDP layer during the current run, from either thread.
std::mutex libraryMutex;
std::string libraryProblems;

// The limit is tested before appending, so the last line is kept whole: at 590 characters a line
// of 100 still goes in and makes 692, and later lines are dropped.
void Keep(const std::string& line) {
    constexpr size_t LIMIT = 600;
    std::lock_guard lock(libraryMutex);
    if (libraryProblems.size() < LIMIT) libraryProblems += line + "; ";
}

std::string LibraryProblems() {
    std::lock_guard lock(libraryMutex);
    return libraryProblems;
}

}  // namespace

// The hooks belong to the whole process, not to one pair. Until they are set, LibraryProblems has
// nothing to add to the error texts below.
void CorvanePair::QuietLog() {
    Udp::Log::Info = nullptr;
    Udp::Log::Warn = Keep;
    Udp::Log::Error = Keep;
}

CorvanePair::CorvanePair(const Udp::Setting& chosen) : setting(chosen), name("corvane") {
    if (setting.redundant) name += "_redundant";
    if (setting.lowLatency) name += "_lowlatency";
    {
        std::lock_guard lock(libraryMutex);
        libraryProblems.clear();
    }
    server = std::make_unique<Udp::Server>(
        setting,
        [this](int32_t id) {
            serverId = id;
            serverConnected = true;
        },
        [this](int32_t, Udp::DisconnectReason reason) {
            serverConnected = false;
            serverProblems += std::string("server saw the client disconnect (") + Udp::ToString(reason) + "); ";
        },
        [this](int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
            if (onDeliver) onDeliver(message.data(), message.size());
            if (echo) server->Send(id, message, channel);
        });
    client = std::make_unique<Udp::Client>(
        setting, [this] { clientConnected = true; },
        [this](Udp::DisconnectReason reason) {
            clientConnected = false;
            clientProblems += std::string("client disconnected (") + Udp::ToString(reason) + "); ";
        },
        [this](Udp::ByteSegment message, Udp::Channel) {
            if (onEcho) onEcho(message.data(), message.size());
        });
}

bool CorvanePair::Listen(std::string& error) {
    server->Connect(0);
    if (!server->IsActive()) {
        error = "server could not listen: " + LibraryProblems();
        return false;
    }
    return true;
}

bool CorvanePair::Connect(uint16_t relayPort, std::string& error) {
    client->Connect("127.0.0.1", relayPort);
    // A peer shows only that the attempt has begun; Connected() turns true later, from the
    // callbacks.
    if (!client->GetPeer()) {
        error = "client could not connect: " + LibraryProblems();
        return false;
    }
    return true;
}

bool CorvanePair::Send(const uint8_t* data, size_t size) {
    if (!clientConnected) return false;
    client->Send(Udp::ByteSegment(data, size), Udp::Channel::Reliable);
    return true;
}

void CorvanePair::SenderReceive() { client->EarlyUpdate(); }

void CorvanePair::SenderFlush() { client->AfterUpdate(); }

void CorvanePair::ReceiverTurn() {
    // Reading first lets echoes queued by the message callback leave with the flush of the same
    // turn.
    server->EarlyUpdate();
    server->AfterUpdate();
}

std::string CorvanePair::Problems() const { return clientProblems + serverProblems + LibraryProblems(); }

std::string CorvanePair::Details() const {
    const Udp::Peer* peer = client->GetPeer();
    if (!peer) return {};
    const Udp::Protocol& protocol = peer->GetProtocol();
    return "sender segments " + std::to_string(protocol.sentSegments) + ", resent on time-out " +
           std::to_string(protocol.lostSegments) + ", fast " + std::to_string(protocol.fastResentSegments) + ", srtt " +
           std::to_string(protocol.roundTripTimeSmooth) + " ms" +
           (setting.redundant ? ", copies " + std::to_string(protocol.redundantSent) + ", needed " +
                                    std::to_string(protocol.redundantNeeded)
                              : std::string());
}

uint64_t CorvanePair::BytesSent() const {
    auto bytes = [](const Udp::Peer* peer) {
        if (!peer) return uint64_t(0);
        const Udp::Protocol& protocol = peer->GetProtocol();
        return protocol.sentBytes + protocol.sentDatagrams * uint64_t(Udp::Helper::METADATA_BYTES);
    };
    const Udp::Connection* connection = server->GetConnection(serverId);
    return bytes(client->GetPeer()) + bytes(connection && connection->peer ? &*connection->peer : nullptr);
}

}  // namespace Corvane::Bench
