/*
 * Produces SHA-256 digests with OpenSSL and spells them as 64 lower-case hex digits. Bytes in
 * memory are hashed in one call, while a file passes through a digest context in chunks, so memory
 * use does not grow with its size.
 */
#include "Platform/IO/Sha256.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace Engine {
namespace {

std::string Hex(const unsigned char* digest, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        // The high half comes first: 0xA3 gives "a", then "3".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}

std::optional<std::string> Sha256HexOfFile(const std::string& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (n) EVP_DigestUpdate(context.get(), buffer.data(), n);
        // A short read means either end of file or an error; ferror tells them apart below, so a
        // partly read file yields no digest.
        if (n < buffer.size()) break;
    }
    if (std::ferror(file.get())) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return Hex(digest, length);
}

}  // namespace Engine
