// Long seeded soak of the bulk case: two peers over the deterministic lossy link, one pushing
// 1 KB reliable messages as fast as a 4000-message back-pressure allows, in both directions and
// at 1 % and 5 % loss. Any disconnect, lost, reordered or damaged message fails the run with the
// log lines around it. Disabled in the default CTest run (it takes minutes); run it with
//   corvane_udp_tests --gtest_also_run_disabled_tests --gtest_filter='*Soak*'
// CORVANE_SOAK_SECONDS (simulated seconds per run, default 120) and CORVANE_SOAK_SEEDS (runs per
// case, default 3) scale it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "LogCapture.h"
#include "LossyLink.h"
#include <corvane/udp/DisconnectReason.h>
#include <corvane/udp/Peer.h>

namespace Corvane::Udp {
namespace {

using Testing::LinkConfig;
using Testing::LogCapture;
using Testing::LossyLink;

constexpr std::size_t MESSAGE_BYTES = 1024;
constexpr std::uint64_t IN_FLIGHT = 4000;

std::uint64_t EnvOr(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == 0) return fallback;
    return std::strtoull(text, nullptr, 10);
}

struct SoakResult {
    bool disconnected = false;
    DisconnectReason reason = DisconnectReason::Local;
    std::uint64_t atMs = 0;
    std::uint64_t delivered = 0;
    std::uint64_t damaged = 0;
    std::uint64_t overflowed = 0;
};

// What a real socket and scheduler add to the link: a side that is descheduled for a while
// (`stallChance` per millisecond, 5 to 300 ms) finds its datagrams waiting in a receive buffer
// of `bufferBytes`; what does not fit is dropped, as the kernel does.
struct Inbox {
    std::vector<std::vector<std::uint8_t>> waiting;
    std::size_t bytes = 0;
    std::uint64_t stallUntil = 0;
    std::uint64_t overflowed = 0;
};

// One run: the sending side is the client (`fromClient`) or the server peer.
SoakResult RunSoak(double loss, bool fromClient, std::uint64_t seed, std::uint64_t seconds, double stallChance,
                   LogCapture& log) {
    SoakResult result;
    std::uint64_t now = 0;
    constexpr std::size_t bufferBytes = 7361536;
    std::mt19937_64 scheduler(seed * 31 + 7);
    Inbox serverInbox, clientInbox;
    auto arrive = [&](Inbox& inbox, const std::uint8_t* d, std::size_t n) {
        if (inbox.bytes + n > bufferBytes) {
            ++inbox.overflowed;
            return;
        }
        inbox.waiting.emplace_back(d, d + n);
        inbox.bytes += n;
    };
    auto runs = [&](Inbox& inbox) {
        if (now < inbox.stallUntil) return false;
        if (stallChance > 0 && std::uniform_real_distribution<double>(0, 1)(scheduler) < stallChance) {
            inbox.stallUntil = now + std::uniform_int_distribution<std::uint64_t>(5, 300)(scheduler);
            return false;
        }
        return true;
    };
    LinkConfig up{loss, 0.0, 10, 1, seed};
    LinkConfig down{loss, 0.0, 10, 1, seed * 7919 + 3};
    LossyLink toServer(up);
    LossyLink toClient(down);
    auto clock = [&now] { return now; };
    std::unique_ptr<Peer> client;
    std::unique_ptr<Peer> server;
    std::uint64_t expected = 0;
    auto deliver = [&](ByteSegment message, Channel) {
        std::uint64_t sequence = 0;
        if (message.size() == MESSAGE_BYTES) std::memcpy(&sequence, message.data(), sizeof sequence);
        if (message.size() != MESSAGE_BYTES || sequence != expected ||
            message[MESSAGE_BYTES - 1] != static_cast<std::uint8_t>(sequence)) {
            ++result.damaged;
        }
        ++expected;
        ++result.delivered;
    };
    auto ended = [&](const Peer& peer) {
        if (result.disconnected) return;
        result.disconnected = true;
        result.reason = peer.GetDisconnectReason();
        result.atMs = now;
    };
    const Setting setting;
    client = std::make_unique<Peer>(
        setting, 0, [] {}, [&] { ended(*client); }, [&](ByteSegment d) { toServer.Send(d.data(), d.size(), now); },
        [&](ByteSegment m, Channel c) {
            if (!fromClient) deliver(m, c);
        },
        clock);
    server = std::make_unique<Peer>(
        setting, 0x5EED, [&] { server->Handshake(); }, [&] { ended(*server); },
        [&](ByteSegment d) { toClient.Send(d.data(), d.size(), now); },
        [&](ByteSegment m, Channel c) {
            if (fromClient) deliver(m, c);
        },
        clock);
    Peer& sender = fromClient ? *client : *server;
    client->Handshake();

    std::vector<std::uint8_t> message(MESSAGE_BYTES);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7);
    std::uint64_t sent = 0;
    const std::uint64_t endMs = seconds * 1000;
    while (now < endMs && !result.disconnected) {
        now += 1;
        toServer.Deliver(now, [&](const std::uint8_t* d, std::size_t n) { arrive(serverInbox, d, n); });
        toClient.Deliver(now, [&](const std::uint8_t* d, std::size_t n) { arrive(clientInbox, d, n); });
        const bool serverRuns = runs(serverInbox);
        const bool clientRuns = runs(clientInbox);
        for (auto [peer, inbox, running] :
             {std::tuple{server.get(), &serverInbox, serverRuns}, std::tuple{client.get(), &clientInbox, clientRuns}}) {
            if (!running) continue;
            for (const auto& d : inbox->waiting) peer->Input(d);
            inbox->waiting.clear();
            inbox->bytes = 0;
            peer->EarlyUpdate();
        }
        const bool senderRuns = fromClient ? clientRuns : serverRuns;
        if (senderRuns && client->GetState() == State::Authority && server->GetState() == State::Authority) {
            while (sent - result.delivered < IN_FLIGHT) {
                std::memcpy(message.data(), &sent, sizeof sent);
                message[MESSAGE_BYTES - 1] = static_cast<std::uint8_t>(sent);
                sender.Send(message, Channel::Reliable);
                ++sent;
            }
        }
        if (serverRuns) server->AfterUpdate();
        if (clientRuns) client->AfterUpdate();
    }
    result.overflowed = serverInbox.overflowed + clientInbox.overflowed;
    (void)log;
    return result;
}

TEST(SoakTest, DISABLED_BulkUnderLossBothDirections) {
    const std::uint64_t seconds = EnvOr("CORVANE_SOAK_SECONDS", 120);
    const std::uint64_t seeds = EnvOr("CORVANE_SOAK_SEEDS", 3);
    // Per mille per simulated millisecond that a side is descheduled (0: a perfect scheduler).
    const double stallChance = static_cast<double>(EnvOr("CORVANE_SOAK_STALL_PER_MILLE", 1)) / 1000.0;
    for (const double loss : {0.01, 0.05}) {
        for (const bool fromClient : {true, false}) {
            for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
                LogCapture log;
                const SoakResult r = RunSoak(loss, fromClient, seed, seconds, stallChance, log);
                SCOPED_TRACE("loss " + std::to_string(loss) + (fromClient ? " client->server" : " server->client") +
                             " seed " + std::to_string(seed));
                std::string lines;
                for (const auto& line : log.error) lines += "E " + line + "\n";
                for (const auto& line : log.warn) lines += "W " + line + "\n";
                EXPECT_FALSE(r.disconnected) << "disconnected at " << r.atMs << " ms: " << ToString(r.reason) << "\n"
                                             << lines;
                EXPECT_EQ(r.damaged, 0u) << lines;
                std::printf("soak loss %.0f%% %s seed %llu: %llu messages in %llu s, %llu datagrams overflowed%s\n",
                            loss * 100, fromClient ? "up" : "down", static_cast<unsigned long long>(seed),
                            static_cast<unsigned long long>(r.delivered), static_cast<unsigned long long>(seconds),
                            static_cast<unsigned long long>(r.overflowed),
                            r.disconnected ? (std::string(" DISCONNECTED: ") + ToString(r.reason)).c_str() : "");
                std::fflush(stdout);
            }
        }
    }
}

}  // namespace
}  // namespace Corvane::Udp
