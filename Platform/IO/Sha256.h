#pragma once
// SHA-256 of a file or of bytes, as lower-case hex: the content code of a bundle in the
// asset-info file, written by the packer and checked by the resource update. OpenSSL underneath.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Engine {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);

/// SHA-256 fed piece by piece (a body as it arrives). Not copyable; movable.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const std::uint8_t> bytes);
    /// Starts again from no bytes.
    void Reset();
    /// The digest of everything fed so far, as lower-case hex (the state is left finished: Reset
    /// before feeding again).
    std::string FinishHex();

private:
    void* context = nullptr;
};
/// Streams the file; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::string& path);

}  // namespace Engine
