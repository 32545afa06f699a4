// corvane-udp: the reliable UDP layer from the command line.
//   corvane-udp demo           server and 8 clients on loopback for 10 s, live status, summary
//   corvane-udp echo-server    echoes every message back on its channel until Ctrl-C
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "Apps/CommandLine.h"
#include "Demo.h"
#include "EchoServer.h"

namespace {

// "host:port", "1.2.3.4:port" or "[v6]:port".
bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port) {
    // Splits first and checks afterwards: host may already be written when this returns false,
    // while port is set only on success.
    std::string portText;
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:7777" the bracket closes at index 4, so the host is the 3 characters from
        // index 1, "::1", and the port text starts at index 6. The size test must come before
        // text[close + 1] is read.
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
    }
    // At most five digits keeps value at 99999 or less, so the sum below cannot overflow. Leading
    // zeros count as digits: "00080" is port 80, "000080" is refused.
    if (host.empty() || portText.empty() || portText.size() > 5) return false;
    unsigned long value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    // Five digits can still exceed a port number: 70000 gets this far and is refused before the
    // cast to 16 bits would turn it into 4464.
    if (value == 0 || value > 65535) return false;
    port = uint16_t(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Corvane::UdpTool;
    CLI::App app{"corvane-udp: Corvane's reliable UDP transport from the command line"};
    // Exactly one subcommand must be given, which is why the code after parsing can take "not
    // echo-server" to mean demo.
    app.require_subcommand(1);

    // CLI11 keeps references to these fields and writes them while parsing, so the struct must
    // outlive the parse. Its initial values are the defaults that capture_default_str shows in the
    // help, so each default is set in one place, the struct.
    EchoServerOptions echo;
    CLI::App* echoCommand = app.add_subcommand("echo-server", "echo every message back on the channel it came on");
    echoCommand->add_option("--port", echo.port, "UDP port to listen on (IPv4 and IPv6)")->capture_default_str();
    echoCommand->add_option("--seconds", echo.seconds, "stop after this many seconds (0: run until Ctrl-C)")
        ->check(Corvane::Apps::CommandLine::AtLeast(0, "a number of seconds"))
        ->capture_default_str();
    echoCommand->add_flag("--verbose", echo.verbose, "also print the transport's information lines");

    DemoOptions demo;
    CLI::App* demoCommand = app.add_subcommand(
        "demo", "a server and several clients on loopback exchanging reliable and unreliable traffic");
    demoCommand->add_option("--clients", demo.clients, "number of clients")
        ->check(Corvane::Apps::CommandLine::Between(1, 256, "a number of clients"))
        ->capture_default_str();
    demoCommand->add_option("--seconds", demo.seconds, "how long the clients send")
        ->check(Corvane::Apps::CommandLine::Between(0.5, 3600, "a number of seconds"))
        ->capture_default_str();
    demoCommand->add_option("--port", demo.port, "server port (0: any free port)")->capture_default_str();
    demoCommand->add_option("--rate", demo.rateHz, "messages per second per client and channel")
        ->check(Corvane::Apps::CommandLine::Between(1, 1000, "a number of messages per second"))
        ->capture_default_str();
    demoCommand->add_option("--loss", demo.lossPercent, "datagram loss between clients and server, percent")
        ->check(Corvane::Apps::CommandLine::Between(0, 50, "a percentage"))
        ->capture_default_str();
    demoCommand->add_option("--rtt", demo.roundTripMs, "added round-trip time, ms")
        ->check(Corvane::Apps::CommandLine::Between(0, 2000, "a number of milliseconds"))
        ->capture_default_str();
    demoCommand->add_option("--seed", demo.seed, "seed of the loss, delay and traffic draws")->capture_default_str();
    demoCommand->add_flag("--direct", demo.direct, "no lossy relay: clients reach the server directly");
    // Held as one string because it fills two fields, serverHost and serverPort, and can only be
    // split once parsing is done.
    std::string remote;
    demoCommand->add_option("--server", remote,
                            "HOST:PORT of a running corvane-udp echo-server to use instead of a local server "
                            "(no relay; [::1]:PORT for IPv6 literals)");
    demoCommand->add_flag("--verbose", demo.verbose, "also print the transport's information lines");
    demoCommand->add_flag("--redundant", demo.redundant,
                          "send small reliable messages a second time one flush later (both ends); the summary "
                          "shows the copies sent and how many were needed");
    demoCommand->add_flag("--low-latency", demo.lowLatency,
                          "send what a frame queued at the end of that frame instead of at the next 10 ms flush "
                          "(both ends)");

    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    if (*echoCommand) return RunEchoServer(echo);
    // Without --server the host stays empty, which DemoOptions takes as a request for a local
    // server. A malformed value ends the program with code 2 before anything is started.
    if (!remote.empty() && !SplitHostPort(remote, demo.serverHost, demo.serverPort)) {
        std::fprintf(stderr, "corvane-udp: --server wants HOST:PORT with a port from 1 to 65535, got \"%s\"\n",
                     remote.c_str());
        return 2;
    }
    return RunDemo(demo);
}
