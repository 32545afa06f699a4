#pragma once
// SnapshotBuffer<T>: snapshots ordered by remote time, ascending. A store under a remote time
// already present replaces that snapshot; positional reads and front removal are what sampling
// needs. Backed by a sorted vector: buffers stay short (consumed entries are dropped every frame)
// and steady traffic reuses the same storage. Owned by the connection or component that made it.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <corvane/net/session/Snapshot.h>

namespace Corvane::Net {

template <Snapshot T>
class SnapshotBuffer {
public:
    [[nodiscard]] std::size_t Count() const { return values.size(); }
    [[nodiscard]] bool Empty() const { return values.empty(); }
    /// The i-th snapshot in key order.
    [[nodiscard]] const T& operator[](std::size_t index) const { return values[index]; }
    [[nodiscard]] const std::vector<T>& Values() const { return values; }

    /// Stores `snapshot` under its remote time, replacing one with exactly that key.
    void Store(const T& snapshot) {
        auto at = std::lower_bound(values.begin(), values.end(), snapshot.remoteTime,
                                   [](const T& entry, double key) { return entry.remoteTime < key; });
        if (at != values.end() && at->remoteTime == snapshot.remoteTime) {
            *at = snapshot;
        } else {
            values.insert(at, snapshot);
        }
    }
    void RemoveFirst() {
        if (!values.empty()) values.erase(values.begin());
    }
    void Clear() { values.clear(); }

private:
    std::vector<T> values;
};

}  // namespace Corvane::Net
