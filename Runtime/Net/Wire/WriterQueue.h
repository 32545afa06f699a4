#pragma once
// WriterQueue: a first-in first-out queue of owned writers on a ring that only grows, so steady
// traffic through a batcher allocates nothing (a deque frees and re-allocates its blocks).
#include <cstddef>
#include <memory>
#include <vector>

#include <corvane/net/wire/NetworkWriter.h>

namespace Corvane::Net {

class WriterQueue {
public:
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }

    void push(std::unique_ptr<NetworkWriter> writer) {
        if (count_ == ring_.size()) Grow();
        ring_[(head_ + count_) % ring_.size()] = std::move(writer);
        ++count_;
    }
    [[nodiscard]] NetworkWriter& front() const { return *ring_[head_]; }
    std::unique_ptr<NetworkWriter> pop() {
        auto writer = std::move(ring_[head_]);
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return writer;
    }

private:
    void Grow() {
        std::vector<std::unique_ptr<NetworkWriter>> bigger(ring_.empty() ? 4 : ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<std::unique_ptr<NetworkWriter>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace Corvane::Net
