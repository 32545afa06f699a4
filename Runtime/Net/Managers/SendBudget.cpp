/*
 * Stores a tick's encoded calls back to back in one buffer and groups them by object for delivery.
 * Queue fills it, Deliver may then run for several clients, and EndTick empties it while keeping
 * the per-client send history.
 */
#include <corvane/net/managers/SendBudget.h>

#include <algorithm>

#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/wire/Channel.h>

namespace Corvane::Net {

void SendBudget::Queue(std::uint32_t objectId, ArraySegment encoded) {
    if (encoded.count <= 0) return;
    // The offset is the write position before the bytes go in, so this must precede the write.
    items.push_back({objectId, bytes.position, encoded.count});
    bytes.WriteBytesInternal(encoded.array, encoded.offset, encoded.count);
    // A new call makes the earlier grouping stale.
    grouped = false;
}

void SendBudget::Group() {
    if (grouped) return;
    grouped = true;
    groups.clear();
    groupOf.clear();
    // Calls of one object stay in the order they were made.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.objectId < b.objectId; });
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (groups.empty() || groups.back().objectId != items[i].objectId)
            groups.push_back({items[i].objectId, i, 0, 0});
        groupOf[items[i].objectId] = groups.size() - 1;
        ++groups.back().count;
        groups.back().size += items[i].size;
    }
}

void SendBudget::Send(NetworkClient& connection, const Span& span) {
    // Sorting made each object's items adjacent, so first and count describe them fully.
    for (std::size_t i = span.first; i < span.first + span.count; ++i)
        connection.InvokeRpc(ArraySegment(bytes.data(), items[i].offset, items[i].size), Channel::Unreliable);
}

std::unordered_map<std::uint32_t, std::int32_t>& SendBudget::SentTo(const NetworkClient& connection) {
    return lastSent[connection.clientId];
}

void SendBudget::EndTick() {
    items.clear();
    groups.clear();
    groupOf.clear();
    grouped = false;
    bytes.position = 0;
}

void SendBudget::ForgetObject(std::uint32_t objectId) {
    for (auto& [client, sent] : lastSent) sent.erase(objectId);
}

void SendBudget::Clear() {
    EndTick();
    lastSent.clear();
}

}  // namespace Corvane::Net
