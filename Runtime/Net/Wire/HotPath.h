#pragma once
// Helpers of the per-value write and read paths.
//
// CORVANE_NET_HOT marks the per-value write and read members: inside them the writer or reader
// object is reached only through `this`, never through the bytes being copied. Without that
// promise every byte stored into the buffer might change `position`, so the compiler would have
// to store and reload it around each value, and that round trip through memory, not the copy,
// would bound the speed of a run of writes. The primitives take their values by value, so that
// WriteInt(writer.position) stays correct; a value handed by reference must not be a field of
// the writer itself.
// Only GCC: clang treats a restrict-qualified `this` like a const one and refuses calls of
// unqualified members (unique_ptr::get, Grow) from it.
#if defined(__GNUC__) && !defined(__clang__)
#define CORVANE_NET_HOT __restrict
#else
#define CORVANE_NET_HOT
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Corvane::Net {

/// memcpy for the short runs that dominate traffic (payloads, argument blocks, text of a few
/// dozen bytes): up to 32 bytes as two overlapping fixed-size copies, without a call into the C
/// library; longer runs go to memcpy. The ranges must not overlap.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count > 32) {
        std::memcpy(to, from, count);
    } else if (count >= 16) {
        std::uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + count - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + count - 16, tail, 16);
    } else if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 0) {
        const std::uint8_t first = from[0], middle = from[count / 2], last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

}  // namespace Corvane::Net
