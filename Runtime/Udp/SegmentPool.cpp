#include "Udp/SegmentPool.h"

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

void SegmentPool::Push(std::unique_ptr<Segment> segment) {
    if (!segment) return;
    segment->Reset();
    segments.push_back(std::move(segment));
}

}  // namespace Corvane::Udp
