#pragma once
// SendBudget: a per-client byte budget per send tick for the objects' unreliable updates (the
// client calls sent unreliably, which the transform's moving updates are). Such an update may be
// left out as a lost datagram may be; what must arrive (state records, reliable calls, the
// transform's stop) always goes and counts against the budget first. The server manager queues
// the tick's unreliable calls here, encoded once, and hands each client those of its objects that
// fit its budget: the nearest and the longest unsent first, and any object left out for
// `maxTicks` - 1 ticks goes regardless, so none starves.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <corvane/net/wire/ArraySegment.h>
#include <corvane/net/wire/NetworkWriter.h>

namespace Corvane::Net {

class NetworkClient;

class SendBudget {
public:
    /// One unreliable call of an object, encoded.
    void Queue(std::uint32_t objectId, ArraySegment encoded);
    [[nodiscard]] bool empty() const { return items.empty(); }

    /// Appends to `connection` the queued calls of the objects it sees (`observed`: the ids it
    /// sees; none: every object), within `room` bytes (objects unsent for `maxTicks` ticks beyond
    /// it). `distance(objectId)` tells how far an object is from it (squared; any unit).
    template <class Distance>
    void Deliver(NetworkClient& connection, std::int32_t tick, std::int64_t room, std::uint32_t maxTicks,
                 const std::vector<std::uint32_t>* observed, Distance&& distance) {
        Group();
        candidates.clear();
        if (!observed) {
            for (std::size_t i = 0; i < groups.size(); ++i) candidates.push_back({i, 0});
        } else {
            for (const std::uint32_t id : *observed)
                if (const auto found = groupOf.find(id); found != groupOf.end()) candidates.push_back({found->second, 0});
        }
        Choose(connection, tick, room, maxTicks, [&](std::uint32_t id) { return static_cast<float>(distance(id)); });
    }

    /// The tick's calls are delivered: the queue empties.
    void EndTick();
    /// Forgets what was sent to a connection that left, or of an object that left.
    void ForgetClient(std::int32_t clientId) { lastSent.erase(clientId); }
    void ForgetObject(std::uint32_t objectId);
    void Clear();

private:
    struct Item {
        std::uint32_t objectId;
        std::int32_t offset;
        std::int32_t size;
    };
    struct Span {
        std::uint32_t objectId;
        std::size_t first;
        std::size_t count;
        std::int32_t size;
    };
    struct Candidate {
        std::size_t group;
        float key;
    };

    void Group();
    template <class Distance>
    void Choose(NetworkClient& connection, std::int32_t tick, std::int64_t room, std::uint32_t maxTicks,
                Distance&& distance);
    void Send(NetworkClient& connection, const Span& span);
    std::unordered_map<std::uint32_t, std::int32_t>& SentTo(const NetworkClient& connection);

    NetworkWriter bytes;
    std::vector<Item> items;
    std::vector<Span> groups;
    std::unordered_map<std::uint32_t, std::size_t> groupOf;
    bool grouped = false;
    std::vector<Candidate> candidates;
    // Per client: the tick each object's update last went to it.
    std::unordered_map<std::int32_t, std::unordered_map<std::uint32_t, std::int32_t>> lastSent;
};

template <class Distance>
void SendBudget::Choose(NetworkClient& connection, std::int32_t tick, std::int64_t room, std::uint32_t maxTicks,
                        Distance&& distance) {
    auto& sent = SentTo(connection);
    const std::int32_t limit = static_cast<std::int32_t>(maxTicks > 0 ? maxTicks : 1);
    std::int64_t total = 0;
    for (auto& candidate : candidates) {
        const Span& span = groups[candidate.group];
        total += span.size;
        // Never sent to this client: as if sent the tick before (it has just come into view).
        const auto [found, fresh] = sent.try_emplace(span.objectId, tick - 1);
        const std::int32_t age = std::max(1, tick - found->second);
        const float d = distance(span.objectId);
        // Due ones first (negative keys), then nearer and longer unsent ones.
        candidate.key = age >= limit ? -static_cast<float>(age) : d / static_cast<float>(age * age);
    }
    if (total <= room) {
        for (const auto& candidate : candidates) {
            Send(connection, groups[candidate.group]);
            sent[groups[candidate.group].objectId] = tick;
        }
        return;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
    std::int64_t left = room;
    for (const auto& candidate : candidates) {
        const Span& span = groups[candidate.group];
        if (candidate.key >= 0 && span.size > left) continue;
        Send(connection, span);
        sent[span.objectId] = tick;
        left -= span.size;
    }
}

}  // namespace Corvane::Net
