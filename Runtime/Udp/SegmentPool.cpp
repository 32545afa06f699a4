/*
 * Keeps spare segments on a stack, cleaned on the way in, so Pop can hand them out as they are.
 */
#include <corvane/udp/SegmentPool.h>

namespace Corvane::Udp {

SegmentPool::SegmentPool(std::size_t capacity) {
    segments.reserve(capacity);
    for (std::size_t i = 0; i < capacity; ++i) segments.push_back(std::make_unique<Segment>());
}

std::unique_ptr<Segment> SegmentPool::Pop() {
    if (segments.empty()) return std::make_unique<Segment>();
    std::unique_ptr<Segment> segment = std::move(segments.back());
    segments.pop_back();
    return segment;
}

void SegmentPool::Trim(std::size_t keep, std::size_t streamCapacity) {
    // Only ever shrinks: resizing upwards would add null pointers, which the loop below
    // dereferences.
    if (segments.size() > keep) segments.resize(keep);
    for (auto& segment : segments) {
        // Swapping with an empty vector frees the whole buffer, where clear() would keep it; the
        // next Assign reserves afresh.
        if (segment->stream.capacity() > streamCapacity) std::vector<std::uint8_t>().swap(segment->stream);
    }
    segments.shrink_to_fit();
}

std::size_t SegmentPool::MemoryBytes() const {
    std::size_t bytes = segments.capacity() * sizeof(std::unique_ptr<Segment>);
    for (const auto& segment : segments) bytes += segment->MemoryBytes();
    return bytes;
}

void SegmentPool::Push(std::unique_ptr<Segment> segment) {
    if (!segment) return;
    // Must precede stacking, since Pop resets nothing.
    segment->Reset();
    segments.push_back(std::move(segment));
}

}  // namespace Corvane::Udp
