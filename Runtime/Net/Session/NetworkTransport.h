#pragma once
// NetworkTransport: the transport over the reliable UDP client and server. It maps each
// contract operation onto Udp::Client / Udp::Server, reports their sizes and sends the UDP
// layer's log lines to the engine's log; there is no protocol logic here. The tuning fields
// are read when the component is created (set them on an inactive scene object first): the
// client and server keep the setting they were built with.
//
// Besides the contract it counts the batches and bytes each half moved, and tells why the
// connection being reported in a disconnect callback ended (disconnectReason()).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/net/session/Transport.h>
#include <corvane/platform/Reflection/TypeBuilder.h>
#include <corvane/udp/Client.h>
#include <corvane/udp/Server.h>
#include <corvane/udp/Setting.h>

namespace Corvane::Net {

class NetworkTransport : public Transport {
public:
    // The tuning handed to the UDP layer's settings. The names are the settings' own, which the
    // system's interface gives, so each unit is in the comment.
    bool noDelay = true;
    /// True switches the congestion window off.
    bool congestion = true;
    /// Acknowledgements that skip a segment before it is resent early (fast resend).
    std::int32_t resend = 2;
    /// Milliseconds of silence before a connection is dropped.
    std::int32_t timeout = 10000;
    /// Largest datagram sent, in bytes.
    std::int32_t maxTransferUnit = 1200;
    /// Socket buffers, in bytes.
    std::int32_t sendBufferSize = 7361536;
    std::int32_t receiveBufferSize = 7361536;
    /// Send and receive windows of the reliable channel, in segments.
    std::uint32_t sendPacketSize = 4096;
    std::uint32_t receivePacketSize = 4096;
    /// Milliseconds between two flushes of the reliable channel.
    std::uint32_t interval = 10;
    /// Redundancy mode of the reliable channel (off by default): small reliable messages are sent
    /// a second time one flush later unless acknowledged, for lower worst-case latency under loss
    /// at up to twice the bytes. A peer with the mode off interoperates unchanged.
    bool redundant = false;
    /// Low-latency send mode (off by default): what the runtime sends in a frame leaves in that
    /// frame's after-update instead of at the next 10 ms flush, and acknowledgements leave in the
    /// frame that received their data. Lower latency at the cost of more, smaller datagrams.
    bool lowLatency = false;
    // The address the server binds is the contract's `bindAddress`; the UDP layer's connection
    // limit its `maxConnections`, read at each server start.

    Udp::Setting setting;
    std::unique_ptr<Udp::Client> client;
    std::unique_ptr<Udp::Server> server;

    void ClientConnect(const std::optional<Uri>& uri) override;
    void ClientSend(ArraySegment segment, Channel channel) override;
    void ClientDisconnect() override;
    void StartServer() override;
    void ServerSend(std::int32_t clientId, ArraySegment segment, Channel channel) override;
    void ServerDisconnect(std::int32_t clientId) override;
    std::size_t ServerQueuedBytes(std::int32_t clientId) override;
    void ServerDisconnectQueueFull(std::int32_t clientId) override;
    Uri GetServerUri() override;
    void StopServer() override;
    std::int32_t GetMaxPacketSize(Channel channel) override;
    std::int32_t UnreliableSize() override;
    void ClientEarlyUpdate() override;
    void ClientAfterUpdate() override;
    void ServerEarlyUpdate() override;
    void ServerAfterUpdate() override;

    [[nodiscard]] std::uint16_t boundPort() const override;
    /// Why the connection being reported ended, the UDP layer's reason ("Timeout", "Goodbye",
    /// "Local", ...): valid inside OnClientDisconnected and OnServerDisconnected.
    [[nodiscard]] std::string_view disconnectReason() const { return reason; }
    [[nodiscard]] const Traffic& clientTraffic() const override { return clientCount; }
    [[nodiscard]] const Traffic& serverTraffic() const override { return serverCount; }
    [[nodiscard]] double ServerMeanRoundTripMs() const override;

    /// Points the UDP layer's three log hooks at the engine's log, once per process (later calls
    /// do nothing); the first transport created does it.
    static void RouteLibraryLog();

    /// The tuning fields, by name, for templates and inspectors.
    static void Reflect(Engine::TypeBuilder<NetworkTransport>& type);

protected:
    void OnCreate() override;

private:
    void CreateClient();
    void CreateServer();
    void ReportClientEnd(std::string_view why);

    Traffic clientCount;
    Traffic serverCount;
    std::string_view reason;
    // The client half was started and its end not reported yet.
    bool clientActive = false;
};

}  // namespace Corvane::Net
