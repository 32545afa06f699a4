#pragma once

#include <cstdint>

namespace Corvane::UdpTool {

struct EchoServerOptions {
    uint16_t port = 20974;
    // Longest wait between two receive/flush turns; a turn runs as soon as a datagram arrives or
    // a session's timer is due.
    uint32_t frameMs = 100;
    double seconds = 0;    // 0: until Ctrl-C
    bool verbose = false;  // also print the UDP layer's information lines
};

// `corvane-udp echo-server`: listens on every address (IPv4 and IPv6) and sends every
// application message back on the channel it came on. One line per connect and disconnect.
// Returns the process exit code.
int RunEchoServer(const EchoServerOptions& options);

}  // namespace Corvane::UdpTool
