#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane::Udp {

// A byte buffer borrowed for the length of one call (a flush assembling datagrams, a datagram
// being stamped for the socket). Sessions on one thread share a few such buffers instead of
// each keeping its own, so an idle session holds no send buffer at all. Leases nest (a flush
// hands a datagram to its peer, which borrows a second buffer); past the thread's few buffers a
// lease uses a buffer of its own. The bytes are only valid while the lease lives.
class ScratchLease {
public:
    // `owned`: a buffer of the caller's own that is used instead when it already holds at least
    // `size` bytes (a protocol built with its assembly buffer keeps using it).
    ScratchLease(std::size_t size, std::vector<std::uint8_t>* owned = nullptr);
    ~ScratchLease();
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    std::vector<std::uint8_t>& Buffer() { return *buffer; }
    std::uint8_t* Data() { return buffer->data(); }
    // Grows the borrowed buffer to at least `size` bytes (contents kept).
    void Reserve(std::size_t size);

private:
    std::vector<std::uint8_t>* buffer;
    int slot = -1;  // the thread's buffer taken, or -1
    std::vector<std::uint8_t> own;
};

}  // namespace Corvane::Udp
