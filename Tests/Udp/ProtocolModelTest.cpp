// Protocol against the plain list model: two endpoints, each running both side by side on the
// same inputs over a seeded lossy, reordering link, with random sends, receives, clock steps and
// forged segments. Every datagram, return code and piece of visible state must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ListProtocol.h"
#include "LogCapture.h"
#include <corvane/udp/Protocol.h>

namespace Corvane::Udp {
namespace {

using Datagram = std::vector<std::uint8_t>;

// One end of the link: the protocol and the list model get the same calls, and each writes to its
// own outbox for comparison. The lambdas capture this, so an Endpoint must not be moved;
// RunScenario keeps both in a plain array.
struct Endpoint {
    std::vector<Datagram> realOut;
    std::vector<Datagram> modelOut;
    Protocol real{0, [this](const std::uint8_t* data, int length) { realOut.emplace_back(data, data + length); }};
    Testing::ListProtocol model{
        [this](const std::uint8_t* data, int length) { modelOut.emplace_back(data, data + length); }};
};

struct InFlight {
    std::uint64_t arrivalMs;
    Datagram bytes;
};

// Runs one seeded scenario; returns an empty string or the first disagreement.
std::string RunScenario(std::uint64_t seed) {
    // The scenario's random choices come from this one generator in a fixed order, so the seed in
    // a failure text replays the run. Adding or moving a draw changes what each seed does.
    std::mt19937_64 random(seed);
    // Yields 0 to n - 1; n must be above zero.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    Endpoint sides[2];
    const std::uint32_t noDelay = static_cast<std::uint32_t>(pick(3));
    const std::uint32_t interval = pick(2) != 0 ? 10 : 100;
    const std::int32_t resend = pick(3) == 0 ? 0 : 2;
    const bool noCongestion = pick(2) != 0;
    const std::uint32_t sendWindow = pick(2) != 0 ? 32 : 256;
    const std::uint32_t receiveWindow = pick(2) != 0 ? 128 : 4096;
    // A unit of 100 leaves 76 bytes per segment after the 24-byte header, so the longest message,
    // 3512 bytes, splits into 47 fragments; at 1195 it takes three.
    const std::uint32_t mtu = pick(3) == 0 ? 100 : 1195;
    const std::int32_t fastLimit = pick(3) == 0 ? 1 : 5;
    for (Endpoint& side : sides) {
        side.real.SetNoDelay(noDelay, interval, resend, noCongestion);
        side.model.SetNoDelay(noDelay, interval, resend, noCongestion);
        side.real.SetWindowSize(sendWindow, receiveWindow);
        side.model.SetWindowSize(sendWindow, receiveWindow);
        side.real.SetTransferUnit(mtu);
        side.model.SetTransferUnit(mtu);
        side.real.fastLimit = side.model.fastLimit = fastLimit;
        // Long outages must not end the run: the point is to keep retransmitting.
        side.real.deadLink = side.model.deadLink = 1000;
    }
    const int lossPercent = pick(4) * 10;
    // Half of the runs start just before the 32-bit clock wraps.
    std::uint64_t now = pick(2) != 0 ? 0 : 0xFFFFF000ull;
    // link[i] carries what sides[i] sent towards sides[1 - i].
    std::vector<InFlight> link[2];
    std::vector<std::uint8_t> realTarget(400000), modelTarget(400000);

    for (int step = 0; step < 1500; ++step) {
        const std::string at = " (seed " + std::to_string(seed) + ", step " + std::to_string(step) + ")";
        // Out of ten: three sends, three clock steps, two receives, and a forged datagram in one
        // of a hundred steps. The remaining steps do nothing here and just move datagrams and
        // compare state.
        const int event = pick(10);
        Endpoint& side = sides[pick(2)];
        if (event < 3) {
            // One message in five may reach 3512 bytes and so be fragmented; the others stay below
            // 300. Both ranges include zero, so empty messages occur.
            std::vector<std::uint8_t> message(static_cast<std::size_t>(pick(5) == 0 ? pick(3 * 1171) : pick(300)));
            for (auto& byte : message) byte = static_cast<std::uint8_t>(random());
            const int length = static_cast<int>(message.size());
            if (side.real.Send(message.data(), 0, length) != side.model.Send(message.data(), length))
                return "send" + at;
        } else if (event < 6) {
            // Steps of 0 to 29 ms, so an update may also see the same time twice.
            now += static_cast<std::uint64_t>(pick(30));
            for (Endpoint& each : sides) {
                each.real.Update(now);
                each.model.Update(now);
            }
        } else if (event < 8) {
            for (int i = 0; i < 4; ++i) {
                const int got = side.real.Receive(realTarget.data(), static_cast<int>(realTarget.size()));
                if (got != side.model.Receive(modelTarget.data(), static_cast<int>(modelTarget.size())))
                    return "receive" + at;
                if (got < 0) break;
                // Compares just the received length, because the targets still hold bytes of
                // earlier messages beyond it.
                if (!std::equal(realTarget.begin(), realTarget.begin() + got, modelTarget.begin())) return "bytes" + at;
            }
        } else if (event == 8 && pick(10) == 0) {
            // Forged segments near the live serial numbers, with arbitrary windows and timestamps.
            Datagram forged(static_cast<std::size_t>(24 * (1 + pick(3))));
            for (auto& byte : forged) byte = static_cast<std::uint8_t>(random());
            for (std::size_t offset = 0; offset < forged.size(); offset += 24) {
                // Bytes 0 to 3 are zero to match the 0 the protocols were built with. Byte 4
                // becomes 81 to 84, the serial goes to offset 12 and una to 16, low byte first;
                // what isn't overwritten stays random.
                std::fill_n(forged.begin() + static_cast<std::ptrdiff_t>(offset), 4, 0);
                std::fill_n(forged.begin() + static_cast<std::ptrdiff_t>(offset + 20), 4, 0);
                forged[offset + 4] = static_cast<std::uint8_t>(81 + pick(4));
                // From 20 below to 279 above the next expected serial, so old, current and far too
                // early numbers all occur. The unsigned arithmetic wraps cleanly near zero.
                const std::uint32_t serial = side.real.receiveNextSegment + static_cast<std::uint32_t>(pick(300)) - 20;
                const std::uint32_t una = side.real.sendNextSegment - static_cast<std::uint32_t>(pick(5));
                for (int i = 0; i < 4; ++i) {
                    // Each byte is replaced with a chance of one half, so about one serial in 16
                    // is fully live and the others are partly random.
                    if (pick(2) != 0) forged[offset + 12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
                    forged[offset + 16 + i] = static_cast<std::uint8_t>(una >> (8 * i));
                }
            }
            const int size = static_cast<int>(forged.size());
            if (side.real.Input(forged.data(), 0, size) != side.model.Input(forged.data(), size)) return "forged" + at;
        }

        for (int i = 0; i < 2; ++i) {
            Endpoint& from = sides[i];
            // Compared before anything is delivered: once both outboxes match, the real datagrams
            // can stand for both.
            if (from.realOut != from.modelOut) return "output" + at;
            for (auto& datagram : from.realOut) {
                // The delay of 0 to 39 ms is drawn per datagram, so a later one can overtake an
                // earlier one.
                if (pick(100) >= lossPercent) link[i].push_back({now + static_cast<std::uint64_t>(pick(40)), datagram});
            }
            from.realOut.clear();
            from.modelOut.clear();
        }
        for (int i = 0; i < 2; ++i) {
            Endpoint& to = sides[1 - i];
            auto& queue = link[i];
            // The stable sort keeps sending order among equal arrival times, so a replay delivers
            // in the same order.
            std::stable_sort(queue.begin(), queue.end(),
                             [](const InFlight& a, const InFlight& b) { return a.arrivalMs < b.arrivalMs; });
            std::size_t due = 0;
            for (; due < queue.size() && queue[due].arrivalMs <= now; ++due) {
                const Datagram& bytes = queue[due].bytes;
                const int size = static_cast<int>(bytes.size());
                if (to.real.Input(bytes.data(), 0, size) != to.model.Input(bytes.data(), size)) return "input" + at;
            }
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(due));
        }
        // Runs after each step, so a divergence is reported at the step where it first shows.
        for (const Endpoint& side : sides) {
            const Protocol& r = side.real;
            const Testing::ListProtocol& m = side.model;
            if (r.GetBufferQueueCount() != m.GetBufferQueueCount() || r.PeekSize() != m.PeekSize() ||
                r.receiveRto != m.receiveRto || r.congestionWindowSize != m.congestionWindowSize ||
                r.unAcknowledge != m.unAcknowledge || r.remoteWindowSize != m.remoteWindowSize || r.state != m.state) {
                return "state" + at;
            }
        }
    }
    return "";
}

TEST(ProtocolModelTest, MatchesThePlainListAlgorithmOnLossyLinks) {
    Testing::LogCapture log;
    // 120 seeds of 1500 steps each. The assertion stops at the first disagreement, whose text
    // names the seed and step.
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        const std::string disagreement = RunScenario(seed);
        ASSERT_TRUE(disagreement.empty()) << disagreement;
    }
}

}  // namespace
}  // namespace Corvane::Udp
