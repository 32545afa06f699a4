// Hostile datagrams from a handful of senders into the server's receive path (no socket),
// through the cheap classification of unknown senders and the client's pending-handshake filter.
#include <cstdint>

#include "FuzzInput.h"
#include "Udp/Client.h"
#include "Udp/Log.h"
#include "Udp/Server.h"

using namespace Corvane::Udp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Log::Info = nullptr;
    Log::Warn = nullptr;
    Log::Error = nullptr;
    int connected = 0;
    int disconnected = 0;
    Server server(
        Setting(), [&connected](std::int32_t) { ++connected; },
        [&disconnected](std::int32_t, DisconnectReason) { ++disconnected; },
        [&server](std::int32_t id, ByteSegment message, Channel channel) { server.Send(id, message, channel); });
    Corvane::Udp::Fuzz::FuzzInput input(data, size);
    std::uint8_t control = 0;
    std::span<const std::uint8_t> record;
    while (input.Next(control, record)) {
        if (control == 0xFF) {
            server.EarlyUpdate();
            server.AfterUpdate();
            continue;
        }
        const bool handshake = Server::IsHandshakeDatagram(record);
        // A client's first datagram is never mistaken for a server's answer and vice versa.
        if (handshake && record.size() >= 34 && record[1] != 0) __builtin_trap();
        (void)Client::IsHandshakeAnswer(record);
        const std::size_t pendingBefore = server.PendingCount();
        server.Input(EndPoint::Loopback6(static_cast<std::uint16_t>(1000 + control % 8)), record);
        // Only a classified handshake may create a pending peer.
        if (!handshake && server.PendingCount() > pendingBefore) __builtin_trap();
    }
    server.EarlyUpdate();
    if (disconnected > connected) __builtin_trap();
    if (server.ConnectionCount() + server.PendingCount() > 8) __builtin_trap();
    return 0;
}
