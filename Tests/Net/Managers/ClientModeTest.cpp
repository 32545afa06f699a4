// Client mode: this process's network manager is a remote client of a server-mode network
// manager in a child process (a network manager exists once per process), directly and through
// the lossy loopback relay with a set round trip.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Apps/UdpTool/LossyRelay.h"
#include "Tests/Net/Support/SessionFixture.h"

using namespace Corvane::Net;

namespace {

class ClientMode : public SessionTest {
protected:
    void TearDown() override {
        StopChild();
        SessionTest::TearDown();
    }

    // Forks before any thread exists. The child serves until this process closes the pipe (or
    // 60 s pass) and reports its port through a second pipe. `tickRate` is the server's.
    std::uint16_t StartServerProcess(std::int32_t tickRate) {
        int portPipe[2], alivePipe[2];
        if (pipe(portPipe) != 0 || pipe(alivePipe) != 0) return 0;
        child = fork();
        if (child == 0) {
            close(portPipe[0]);
            close(alivePipe[1]);
            Build(tickRate);
            network->StartServer();
            const std::uint16_t port = ServerPort();
            if (write(portPipe[1], &port, sizeof(port)) != sizeof(port)) _exit(1);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (std::chrono::steady_clock::now() < end) {
                Engine::FrameLoop::RunFrame();
                pollfd parent{alivePipe[0], POLLIN, 0};
                if (poll(&parent, 1, 1) > 0) break;  // closed: the test is over
            }
            network->StopServer();
            _exit(0);
        }
        close(portPipe[1]);
        close(alivePipe[0]);
        alive = alivePipe[1];
        std::uint16_t port = 0;
        if (read(portPipe[0], &port, sizeof(port)) != sizeof(port)) port = 0;
        close(portPipe[0]);
        return port;
    }

    void StopChild() {
        if (alive >= 0) close(alive);
        alive = -1;
        if (child > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
            if (waitpid(child, &status, WNOHANG) == 0) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
        }
        child = -1;
    }

    pid_t child = -1;
    int alive = -1;
};

TEST_F(ClientMode, ConnectsReadiesPingsAndStops) {
    const std::uint16_t port = StartServerProcess(30);
    ASSERT_NE(port, 0);
    Build();
    int connects = 0, disconnects = 0, pings = 0;
    network->client->OnConnect.Add(Engine::Delegate<>(network, [&] { ++connects; }));
    network->client->OnDisconnect.Add(Engine::Delegate<>(network, [&] { ++disconnects; }));
    network->time->OnPingUpdate.Add(Engine::Delegate<double>(network, [&](double) { ++pings; }));

    network->StartClient(Uri("udp://127.0.0.1:" + std::to_string(port)));
    EXPECT_EQ(network->mode(), NetworkMode::Client);
    ASSERT_TRUE(RunUntil([&] { return network->client->state == ConnectState::Connected; }));
    EXPECT_TRUE(network->client->isReady);
    EXPECT_EQ(connects, 1);
    // The first ping leaves once local time has reached two seconds, its pong sets the average.
    ASSERT_TRUE(RunUntil([&] { return pings > 0; }, 8.0));
    EXPECT_TRUE(network->time->roundTripTime.start);
    EXPECT_GT(network->time->roundTripTime.value, 0.0);
    // The server's snapshots drive the client's interpolation clock.
    ASSERT_TRUE(RunUntil([&] { return network->client->connection->driftEma.start; }));
    EXPECT_EQ(TimeManager::fixedTime(), network->client->connection->localTimeline);

    network->StopClient();
    EXPECT_EQ(network->client->state, ConnectState::Disconnected);
    EXPECT_EQ(network->mode(), NetworkMode::None);
    EXPECT_EQ(disconnects, 1);
    RunFor(0.2);
    EXPECT_EQ(disconnects, 1);
    // The transport reported the end, which detached the client's handlers.
    EXPECT_TRUE(transport->OnClientConnected.empty());
    EXPECT_TRUE(transport->OnClientReceive.empty());
}

TEST_F(ClientMode, RoundTripAverageMatchesTheRelaysDelay) {
    // Every frame is a send tick on the server, so a pong waits for no tick.
    const std::uint16_t port = StartServerProcess(INT32_MAX);
    ASSERT_NE(port, 0);
    Corvane::UdpTool::RelaySetting relaySetting;
    relaySetting.targetPort = port;
    relaySetting.roundTripMs = 80;
    Corvane::UdpTool::LossyRelay relay(relaySetting);
    std::string error;
    ASSERT_TRUE(relay.Start(error)) << error;

    Build();
    std::vector<double> trips;
    network->time->OnPingUpdate.Add(Engine::Delegate<double>(network, [&](double value) { trips.push_back(value); }));
    network->StartClient(Uri("udp://127.0.0.1:" + std::to_string(relay.Port())));
    ASSERT_TRUE(RunUntil([&] { return trips.size() >= 3; }, 15.0));
    RecordProperty("roundTripMs", std::to_string(network->time->roundTripTime.value * 1000.0));
    // The relay adds 80 ms; frames of about 1 ms and the transport's 10 ms flushes add a little.
    EXPECT_GE(network->time->roundTripTime.value, 0.079);
    EXPECT_LE(network->time->roundTripTime.value, 0.110);
    network->StopClient();
    relay.Stop();
}

}  // namespace
