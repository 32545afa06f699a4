// A server and a client of the reliable UDP library on loopback, in one process: the client sends
// one message, the server echoes it, and the program exits 0 once the echo is back unchanged
// (1 after ten seconds without it).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <corvane/udp/Client.h>
#include <corvane/udp/Server.h>

using namespace Corvane::Udp;

int main() {
    const std::string text = "hello from outside the tree";
    Server* serverRef = nullptr;
    Server server(
        Setting{}, [](std::int32_t) {}, [](std::int32_t, DisconnectReason) {},
        [&serverRef](std::int32_t id, ByteSegment message, Channel channel) { serverRef->Send(id, message, channel); });
    serverRef = &server;
    server.Connect("127.0.0.1", 0);
    if (!server.IsActive()) {
        std::fprintf(stderr, "udp-exchange: the server did not start\n");
        return 1;
    }

    std::string echo;
    bool connected = false;
    Client client(
        Setting{}, [&connected] { connected = true; }, [](DisconnectReason) {},
        [&echo](ByteSegment message, Channel) { echo.assign(message.begin(), message.end()); });
    client.Connect("127.0.0.1", server.GetPort());

    bool sent = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo.empty() && std::chrono::steady_clock::now() < deadline) {
        server.EarlyUpdate();
        client.EarlyUpdate();
        if (connected && !sent) {
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            client.Send(ByteSegment(bytes.data(), bytes.size()), Channel::Reliable);
            sent = true;
        }
        server.AfterUpdate();
        client.AfterUpdate();
        client.Wait(5);
    }
    if (echo != text) {
        std::fprintf(stderr, "udp-exchange: no echo (connected: %s)\n", connected ? "yes" : "no");
        return 1;
    }
    std::printf("udp-exchange: echo \"%s\" on port %u\n", echo.c_str(), static_cast<unsigned>(server.GetPort()));
    return 0;
}
