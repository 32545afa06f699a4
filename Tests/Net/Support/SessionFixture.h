#pragma once
// A booted framework with a network manager built in code, the real clock and helpers that run
// frames (and bot clients) until a condition holds. Sessions go over real loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Apps/Bots/Bot.h"
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/NetworkPrefab.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/managers/TimeManager.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/session/NetworkTransport.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Time.h>
#include "Tests/Framework/FrameworkFixture.h"

class SessionTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Corvane::Net::NetworkGenerator::RuntimeInitializeOnLoad();
        Engine::Time::UseManualClock(false);
    }
    void TearDown() override {
        bots.clear();
        FrameworkTest::TearDown();
    }

    /// A network manager on an ephemeral port (the server's port is known once it listens).
    Corvane::Net::NetworkManager* Build(std::int32_t tickRate = 30, std::uint32_t connection = 100) {
        network = Corvane::Net::NetworkPrefab::Build(
            [&](Corvane::Net::NetworkManager& manager, Corvane::Net::NetworkTransport& transport) {
                manager.tickRate = tickRate;
                manager.connection = connection;
                transport.port = 0;
                transport.address = "127.0.0.1";
            });
        transport = static_cast<Corvane::Net::NetworkTransport*>(network->transport.get());
        return network;
    }

    std::uint16_t ServerPort() const { return transport->boundPort(); }

    Corvane::Bots::Bot& AddBot(std::int32_t tickRate = 30) {
        bots.push_back(std::make_unique<Corvane::Bots::Bot>(static_cast<int>(bots.size()), tickRate));
        return *bots.back();
    }

    /// One frame of the engine with the bots' steps around it.
    void Frame() {
        for (auto& bot : bots) bot->EarlyUpdate();
        Engine::FrameLoop::RunFrame();
        const double now = Engine::Time::unscaledTimeAsDouble();
        for (auto& bot : bots) bot->AfterUpdate(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /// Frames until `done` holds or `seconds` of real time have passed; whether it held. The
    /// bounds are generous: the suite runs in parallel on a loaded machine.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    void RunFor(double seconds) {
        RunUntil([] { return false; }, seconds);
    }

    Corvane::Net::NetworkManager* network = nullptr;
    Corvane::Net::NetworkTransport* transport = nullptr;
    std::vector<std::unique_ptr<Corvane::Bots::Bot>> bots;
};
