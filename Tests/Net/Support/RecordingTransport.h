#pragma once
// RecordingTransport: a transport that records what the runtime asks of it and sends nothing.
// It stands in where a test checks what a connection hands its transport (sizes, disconnects)
// rather than what crosses a socket; the session tests use the real UDP transport.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <corvane/net/session/Transport.h>

namespace NetTest {

class RecordingTransport : public Corvane::Net::Transport {
public:
    struct Sent {
        std::int32_t clientId;
        std::vector<std::uint8_t> bytes;
        Corvane::Net::Channel channel;
    };

    std::int32_t maxReliable = 297433;
    std::int32_t maxUnreliable = 1195;
    std::vector<Sent> sent;
    std::vector<std::int32_t> disconnected;
    int clientDisconnects = 0;

    void ClientConnect(const std::optional<Corvane::Net::Uri>&) override {}
    void ClientSend(Corvane::Net::ArraySegment segment, Corvane::Net::Channel channel) override {
        sent.push_back({-1, {segment.begin(), segment.end()}, channel});
    }
    void ClientDisconnect() override { ++clientDisconnects; }
    void StartServer() override {}
    void ServerSend(std::int32_t clientId, Corvane::Net::ArraySegment segment, Corvane::Net::Channel channel) override {
        sent.push_back({clientId, {segment.begin(), segment.end()}, channel});
    }
    void ServerDisconnect(std::int32_t clientId) override { disconnected.push_back(clientId); }
    Corvane::Net::Uri GetServerUri() override { return Corvane::Net::Uri("https://localhost:" + std::to_string(port)); }
    void StopServer() override {}
    std::int32_t GetMaxPacketSize(Corvane::Net::Channel channel) override {
        return channel == Corvane::Net::Channel::Reliable ? maxReliable : maxUnreliable;
    }
    std::int32_t UnreliableSize() override { return maxUnreliable; }
    void ClientEarlyUpdate() override {}
    void ClientAfterUpdate() override {}
    void ServerEarlyUpdate() override {}
    void ServerAfterUpdate() override {}
};

}  // namespace NetTest
