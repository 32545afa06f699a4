// Feeds arbitrary datagrams to the discovery readers, as strangers on the discovery port can.
// Whatever is accepted must round-trip: an accepted answer written again reads back the same,
// and its address survives having its host replaced by a sender IP.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>

#include <corvane/net/managers/DiscoveryDatagram.h>

using namespace Corvane::Net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    constexpr std::int64_t handshake = NetworkDiscovery::DEFAULT_HANDSHAKE;
    // The first eight bytes as the handshake too, so that the reader gets past it often.
    std::int64_t own = handshake;
    if (size >= 8) std::memcpy(&own, data, 8);

    if (DiscoveryDatagram::IsRequest(datagram, own) && size != DiscoveryDatagram::REQUEST_BYTES) std::abort();
    for (const auto key : {handshake, own}) {
        const auto response = DiscoveryDatagram::ReadResponse(datagram, key);
        if (!response) continue;
        if (!response->uri) std::abort();
        if (const auto again = DiscoveryDatagram::WriteResponse(key, *response)) {
            const auto back = DiscoveryDatagram::ReadResponse(*again, key);
            if (!back || back->serverId != response->serverId || !(*back->uri == *response->uri)) std::abort();
        }
        try {
            const auto rewritten = DiscoveryDatagram::ReplaceHost(*response->uri, "192.168.0.1");
            if (rewritten && rewritten->host() != "192.168.0.1") std::abort();
        } catch (const std::exception&) {
            // A host that hides the port colon can leave text the address parser refuses; the
            // component drops such answers.
        }
    }
    return 0;
}
