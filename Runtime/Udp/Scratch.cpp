#include <corvane/udp/Scratch.h>

namespace Corvane::Udp {

namespace {

// Depth of nesting served from the thread's buffers: a flush, its datagram, and some room for
// a callback that sends on another session from inside a send.
constexpr int SLOTS = 4;

// Set once the thread's buffers are gone: a session flushed while static objects are destroyed
// (after the main thread's thread-locals) borrows nothing and uses a buffer of its own. Trivial,
// so it is never destroyed itself.
thread_local bool scratchGone = false;

struct ThreadScratch {
    std::vector<std::uint8_t> buffers[SLOTS];
    bool taken[SLOTS] = {};
    ~ThreadScratch() { scratchGone = true; }
};

// One set per thread: sessions are driven from one thread each, and a buffer is only borrowed
// for the length of a call, so nothing is shared across threads.
thread_local ThreadScratch scratch;

}  // namespace

ScratchLease::ScratchLease(std::size_t size, std::vector<std::uint8_t>* owned) : buffer(&own) {
    if (owned != nullptr && owned->size() >= size) {
        buffer = owned;
        return;
    }
    for (int i = 0; i < SLOTS && !scratchGone; ++i) {
        if (!scratch.taken[i]) {
            scratch.taken[i] = true;
            slot = i;
            buffer = &scratch.buffers[i];
            break;
        }
    }
    Reserve(size);
}

ScratchLease::~ScratchLease() {
    if (slot >= 0) scratch.taken[slot] = false;
}

void ScratchLease::Reserve(std::size_t size) {
    if (buffer->size() < size) buffer->resize(size);
}

}  // namespace Corvane::Udp
