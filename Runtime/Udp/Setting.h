#pragma once
#include <cstdint>

namespace Corvane::Udp {

// Tuning of one client or server and of every peer it creates. The defaults are the transport's
// defaults: 1200-byte datagrams, 4096-segment windows, 10 ms flushes, no-delay on, congestion
// window off, fast resend after 2 skipped acknowledgements, 10 s of silence before disconnect,
// plus the server's limits. Clients, servers and peers use Validated() copies.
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
    // Low-latency send mode (off: messages and acknowledgements leave at the interval flush).
    // On, a message sent while the window has room leaves at the end of the step that sent it
    // (AfterUpdate), together with everything else sent in that step, and acknowledgements leave
    // at the end of the step that received their data. Costs more, smaller datagrams and more
    // system calls; nothing on the wire changes, so either end may use it alone.
    bool lowLatency = false;

    // Server limits. A sender counts as a connection only once it has proven that it receives at
    // its address: the server answers a handshake without keeping anything, with a cookie derived
    // from the sender's address and port, a secret and the current time slot, and creates the
    // session when a datagram stamped with that cookie comes back.
    std::int32_t maxConnections = 100;  // established connections; new senders beyond are refused
    // Width of the cookie's time slot: a handshake answer can be proven for at least this long
    // and at most twice as long (the current and the previous slot are accepted).
    std::int32_t cookieSlotMs = 5000;
    std::int32_t receiveBudget = 1024;  // datagrams read per EarlyUpdate (client too), so the flush always runs
    // The server sends the datagrams of one call (a tick's flush of every session) together, in
    // one system call per up to 1024 datagrams (sendmmsg; one sendto each where the system lacks
    // it). Off: every datagram with a system call of its own the moment it is made. The bytes on
    // the wire are the same either way.
    bool sendBatch = true;

    // Redundancy mode for small reliable messages (off: every datagram exactly as without it).
    // Each reliable message of at most `redundantSizeLimit` bytes that is still unacknowledged
    // `redundantDelayMs` after it left (0: one flush interval) is sent once more, unless the
    // connection is congested, so that a single loss costs no retransmission timeout. About
    // doubles the bytes of such messages; large messages and bulk transfers are not copied.
    bool redundant = false;
    std::int32_t redundantSizeLimit = 256;  // bytes of application data
    std::int32_t redundantDelayMs = 0;      // 0: one flush interval
    // Copies per message, each `redundantDelayMs` after the one before. One covers a single loss;
    // two also cover the rare double loss that otherwise holds up the messages behind it.
    std::int32_t redundantCopies = 1;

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

    // This setting with every nonsensical field (a receive window too small for the largest
    // message a default peer sends, a non-positive limit, ...) replaced by its default, one error
    // line per field replaced.
    Setting Validated() const;
};

}  // namespace Corvane::Udp
