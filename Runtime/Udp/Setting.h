#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Tuning of one client or server and of every peer it creates. The defaults are the transport's
// defaults: 1200-byte datagrams, 4096-segment windows, 10 ms flushes, no-delay on, congestion
// window off, fast resend after 2 skipped acknowledgements, 10 s of silence before disconnect.
struct Setting {
    std::int32_t sendBufferSize = 7361536;     // socket send buffer, bytes (7 * 1027 * 1024)
    std::int32_t receiveBufferSize = 7361536;  // socket receive buffer, bytes
    std::int32_t maxTransferUnit = 1200;       // largest datagram, bytes
    std::int32_t resend = 2;                   // fast-resend trigger (skipped acknowledgements)
    std::int32_t timeout = 10000;              // silence before disconnecting, ms
    std::uint32_t receivePacketSize = 4096;    // receive window, segments
    std::uint32_t sendPacketSize = 4096;       // send window, segments
    std::uint32_t interval = 10;               // flush interval, ms
    bool noDelay = true;                       // no-delay mode of the ARQ layer
    bool congestion = true;                    // true switches the congestion window OFF

    Setting() = default;
    Setting(std::int32_t sendBufferSize, std::int32_t receiveBufferSize, std::int32_t maxTransferUnit,
            std::int32_t timeout, std::uint32_t receivePacketSize, std::uint32_t sendPacketSize, std::uint32_t interval,
            std::int32_t resend, bool noDelay, bool congestion)
        : sendBufferSize(sendBufferSize),
          receiveBufferSize(receiveBufferSize),
          maxTransferUnit(maxTransferUnit),
          resend(resend),
          timeout(timeout),
          receivePacketSize(receivePacketSize),
          sendPacketSize(sendPacketSize),
          interval(interval),
          noDelay(noDelay),
          congestion(congestion) {}
};

}  // namespace Corvane::Udp
