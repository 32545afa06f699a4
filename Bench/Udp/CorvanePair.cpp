#include "CorvanePair.h"

#include <mutex>

#include "Udp/Log.h"

namespace Corvane::Bench {

namespace {

// Warnings and errors of the UDP layer during the current run, from either thread.
std::mutex libraryMutex;
std::string libraryProblems;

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

void CorvanePair::QuietLog() {
    Udp::Log::Info = nullptr;
    Udp::Log::Warn = Keep;
    Udp::Log::Error = Keep;
}

CorvanePair::CorvanePair() {
    {
        std::lock_guard lock(libraryMutex);
        libraryProblems.clear();
    }
    server = std::make_unique<Udp::Server>(
        Udp::Setting(), [this](int32_t) { serverConnected = true; },
        [this](int32_t, Udp::DisconnectReason reason) {
            serverConnected = false;
            serverProblems += std::string("server saw the client disconnect (") + Udp::ToString(reason) + "); ";
        },
        [this](int32_t, Udp::ByteSegment message, Udp::Channel) {
            if (onDeliver) onDeliver(message.data(), message.size());
        });
    client = std::make_unique<Udp::Client>(
        Udp::Setting(), [this] { clientConnected = true; },
        [this](Udp::DisconnectReason reason) {
            clientConnected = false;
            clientProblems += std::string("client disconnected (") + Udp::ToString(reason) + "); ";
        },
        [](Udp::ByteSegment, Udp::Channel) {});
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
           std::to_string(protocol.roundTripTimeSmooth) + " ms";
}

}  // namespace Corvane::Bench
