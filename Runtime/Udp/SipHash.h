#pragma once
#include <cstddef>
#include <cstdint>

namespace Corvane::Udp {

// SipHash-2-4: a keyed 64-bit pseudo-random function for short inputs. Without the 128-bit key
// its outputs cannot be predicted or forged, which is what the server's handshake cookies need;
// it is small enough to live here, where only the standard library may be used, and fast enough
// to answer a handshake flood.
class SipHash {
public:
    SipHash(std::uint64_t key0, std::uint64_t key1) : key0(key0), key1(key1) {}

    std::uint64_t Hash(const void* data, std::size_t size) const;

private:
    std::uint64_t key0;
    std::uint64_t key1;
};

}  // namespace Corvane::Udp
