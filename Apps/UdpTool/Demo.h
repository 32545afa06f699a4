#pragma once

#include <cstdint>
#include <string>

namespace Corvane::UdpTool {

struct DemoOptions {
    int clients = 8;
    double seconds = 10;
    uint16_t port = 0;       // 0: a free port
    double rateHz = 30;      // messages per client and channel per second
    double lossPercent = 1;  // relay between clients and server, both directions
    double roundTripMs = 20;
    uint64_t seed = 1;
    bool direct = false;     // no relay: clients talk to the server straight
    std::string serverHost;  // set: use this running echo server instead of a local one (no relay)
    uint16_t serverPort = 0;
    bool verbose = false;    // also print the UDP layer's information lines
    bool redundant = false;  // redundancy mode for small reliable messages on both ends
    bool lowLatency = false; // low-latency send mode on both ends
};

// `corvane-udp demo`: a server and `clients` clients on loopback that exchange reliable and
// unreliable traffic (the server echoes everything), with a live status line and a summary.
// Every echoed message is checked: reliable ones must come back complete and in order.
// Returns the process exit code: 0 when every client connected, every reliable message came
// back intact and in order and every client disconnected cleanly.
int RunDemo(const DemoOptions& options);

}  // namespace Corvane::UdpTool
