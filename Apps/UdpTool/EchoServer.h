#pragma once

#include <cstdint>

namespace Corvane::UdpTool {

struct EchoServerOptions {
    uint16_t port = 20974;
    uint32_t frameMs = 1;  // one receive/flush turn per frame
    double seconds = 0;    // 0: until Ctrl-C
    bool verbose = false;  // also print the UDP layer's information lines
};

// `corvane-udp echo-server`: listens on every address (IPv4 and IPv6) and sends every
// application message back on the channel it came on. One line per connect and disconnect.
// Returns the process exit code.
int RunEchoServer(const EchoServerOptions& options);

}  // namespace Corvane::UdpTool
