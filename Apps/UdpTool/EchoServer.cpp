/*
 * Echoes each UDP message back to its sender on the channel it arrived on, until a stop request or
 * the time limit ends the loop. Each turn calls EarlyUpdate, AfterUpdate and Wait in that order,
 * while the callbacks given to the server keep the set of connected ids and the totals for the
 * final line. After the loop, the remaining ids are disconnected and a few short turns run before
 * the server stops.
 */
#include "EchoServer.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include "Console.h"
#include <corvane/udp/Server.h>

namespace Corvane::UdpTool {

namespace {

// Turns given after Ctrl-C so that the disconnect notices leave before the socket closes.
constexpr int CLOSING_FRAMES = 20;
constexpr uint32_t CLOSING_FRAME_MS = 1;

}  // namespace

int RunEchoServer(const EchoServerOptions& options) {
    Console::CatchStopSignals();
    LibraryLog log(true, options.verbose);

    std::set<int32_t> connected;
    uint64_t messages = 0;
    uint64_t bytes = 0;
    // Declared ahead of the callbacks, which capture it by reference; it stays null until
    // make_unique has returned, so none of them may run during construction.
    std::unique_ptr<Udp::Server> server;
    // The connection is in the table both when it is announced and when it leaves.
    auto from = [&server](int32_t id) {
        const Udp::Connection* connection = server->GetConnection(id);
        return connection == nullptr ? std::string("?") : connection->endPoint.ToString();
    };
    server = std::make_unique<Udp::Server>(
        Udp::Setting(),
        [&](int32_t id) {
            connected.insert(id);
            std::printf("connect %d from %s (%zu connected)\n", id, from(id).c_str(), connected.size());
            // When stdout is a pipe or a file it is buffered in blocks, so each event line is
            // flushed to show up at once.
            std::fflush(stdout);
        },
        [&](int32_t id, Udp::DisconnectReason reason) {
            connected.erase(id);
            std::printf("disconnect %d from %s (%s, %zu connected)\n", id, from(id).c_str(), Udp::ToString(reason),
                        connected.size());
            std::fflush(stdout);
        },
        [&](int32_t id, Udp::ByteSegment message, Udp::Channel channel) {
            ++messages;
            bytes += message.size();
            server->Send(id, message, channel);
        });
    server->Connect(options.port);
    if (!server->IsActive()) {
        std::fprintf(stderr, "corvane-udp: cannot listen on UDP port %u\n", unsigned(options.port));
        return 1;
    }
    std::printf("echo server listening on UDP port %u (IPv4 and IPv6); Ctrl-C stops\n", unsigned(options.port));
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    while (!Console::StopRequested()) {
        // Zero or a negative value turns the time limit off.
        if (options.seconds > 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(options.seconds)) {
            break;
        }
        server->EarlyUpdate();
        server->AfterUpdate();
        // Wakes on the next datagram or session timer; the cap keeps Ctrl-C and --seconds prompt.
        server->Wait(options.frameMs);
    }

    // Loops over a copy, because the disconnect callback erases from connected and would
    // invalidate the iterator if it ran inside Disconnect.
    for (int32_t id : std::set<int32_t>(connected)) server->Disconnect(id);
    for (int i = 0; i < CLOSING_FRAMES; ++i) {
        server->EarlyUpdate();
        server->AfterUpdate();
        server->Wait(CLOSING_FRAME_MS);
    }
    server->StopServer();
    std::printf("echo server stopped: %llu messages (%s) echoed, %llu warnings, %llu errors\n",
                static_cast<unsigned long long>(messages), Console::Bytes(double(bytes)).c_str(),
                static_cast<unsigned long long>(log.Warnings()), static_cast<unsigned long long>(log.Errors()));
    return 0;
}

}  // namespace Corvane::UdpTool
