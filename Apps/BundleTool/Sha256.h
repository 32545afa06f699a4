#pragma once
// SHA-256 of a file or of bytes, as lower-case hex: the content code of a bundle in the
// asset-info file. OpenSSL underneath.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace BundleTool {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
/// Streams the file; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::string& path);

}  // namespace BundleTool
