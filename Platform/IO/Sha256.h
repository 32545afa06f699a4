#pragma once
// SHA-256 of a file or of bytes, as lower-case hex: the content code of a bundle in the
// asset-info file, written by the packer and checked by the resource update. OpenSSL underneath.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Engine {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);
/// Streams the file; nullopt when it cannot be read.
std::optional<std::string> Sha256HexOfFile(const std::string& path);

}  // namespace Engine
