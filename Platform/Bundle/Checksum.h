#pragma once
// Checksum: the 64-bit checksum bundles keep for their index and for every stored entry
// (the public XXH64 algorithm, seed 0). Chosen for speed: it runs several times faster than the
// read it guards, so checking a 50 MB entry costs little beside reading it. It finds damage, not
// tampering; content codes (SHA-256 of the whole file) cover that.
#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine {

class Checksum {
public:
    Checksum();
    /// Feeds the next bytes; any split of the input gives the same result.
    void Update(std::span<const std::uint8_t> bytes);
    [[nodiscard]] std::uint64_t Final() const;

    /// The checksum of one block.
    static std::uint64_t Of(std::span<const std::uint8_t> bytes);

private:
    std::uint64_t lanes[4];
    std::uint8_t pending[32];
    std::size_t pendingCount = 0;
    std::uint64_t total = 0;
};

}  // namespace Engine
