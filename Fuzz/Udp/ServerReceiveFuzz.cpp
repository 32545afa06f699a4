// Hostile datagrams from a handful of senders into the server's receive path (no socket),
// through the cheap classification of unknown senders, the stateless handshake answer, the
// proof that creates a session, replacement at the same address, and the client's
// pending-handshake filter. A record's control byte picks the sender (low three bits) and may
// stamp the record with the cookie the server answers that sender with (0x80, a proof) or with
// the cookie of that sender's live session (0x40), so that sessions get created and fed.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include <corvane/udp/Client.h>
#include <corvane/udp/Helper.h>
#include <corvane/udp/Log.h>
#include <corvane/udp/Server.h>

using namespace Corvane::Udp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Log::Info = nullptr;
    Log::Warn = nullptr;
    Log::Error = nullptr;
    int connected = 0;
    int disconnected = 0;
    int current = 0;
    std::int32_t sessions[8] = {};
    Server server(
        Setting(),
        [&](std::int32_t id) {
            ++connected;
            sessions[current] = id;
        },
        [&disconnected](std::int32_t, DisconnectReason) { ++disconnected; },
        [&server](std::int32_t id, ByteSegment message, Channel channel) { server.Send(id, message, channel); });
    Corvane::Udp::Fuzz::FuzzInput input(data, size);
    std::uint8_t control = 0;
    std::span<const std::uint8_t> record;
    std::vector<std::uint8_t> datagram;
    while (input.Next(control, record)) {
        if (control == 0xFF) {
            server.EarlyUpdate();
            server.AfterUpdate();
            continue;
        }
        current = control & 0x07;
        const EndPoint sender = EndPoint::Loopback6(static_cast<std::uint16_t>(1000 + current));
        datagram.assign(record.begin(), record.end());
        const bool proof = (control & 0x80) != 0;
        if (datagram.size() >= 5) {
            if (proof) {
                Helper::Encode32U(datagram.data(), 1, static_cast<std::uint32_t>(server.AnswerCookie(sender)));
            } else if ((control & 0x40) != 0) {
                if (const Connection* live = server.GetConnection(sessions[current])) {
                    Helper::Encode32U(datagram.data(), 1, static_cast<std::uint32_t>(live->peer->GetCookie()));
                }
            }
        }
        const bool handshake = Server::IsHandshakeDatagram(datagram);
        // A client's first datagram is never mistaken for a server's answer and vice versa.
        if (handshake && datagram.size() >= 34 && datagram[1] != 0) __builtin_trap();
        (void)Client::IsHandshakeAnswer(datagram);
        const int connectedBefore = connected;
        server.Input(sender, datagram);
        // Only a datagram stamped with the sender's own answer cookie creates a session; a
        // handshake only ever gets an answer.
        if ((!proof || handshake) && connected > connectedBefore) __builtin_trap();
    }
    server.EarlyUpdate();
    if (disconnected > connected) __builtin_trap();
    // At most one session per sender.
    if (server.ConnectionCount() > 8) __builtin_trap();
    return 0;
}
