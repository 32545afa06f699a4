/*
 * Computes SHA-256 through OpenSSL in three ways: over a byte span at once, piece by piece through
 * a movable object, and over a file read in blocks. All three end in the same hex conversion. The
 * object owns its context from construction to destruction and casts it back from an untyped
 * pointer at each use.
 */
#include <corvane/platform/IO/Sha256.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <openssl/evp.h>

namespace Engine {
namespace {

// Writes the high four bits first, so byte 0xa7 becomes "a7" and a 32-byte digest gives 64
// characters.
std::string Hex(const unsigned char* digest, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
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

// If allocation fails the context stays null: Update and Reset then do nothing and FinishHex
// returns an empty string.
Sha256::Sha256() : context(EVP_MD_CTX_new()) { Reset(); }
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context)); }
// The source is left with a null context, so its destructor has nothing to free.
Sha256::Sha256(Sha256&& other) noexcept : context(other.context) { other.context = nullptr; }
// Swapping hands the old context to the other object, whose destructor frees it.
Sha256& Sha256::operator=(Sha256&& other) noexcept {
    std::swap(context, other.context);
    return *this;
}
void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (context && !bytes.empty()) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), bytes.data(), bytes.size());
}
void Sha256::Reset() {
    if (context) EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context), EVP_sha256(), nullptr);
}
std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!context || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context), digest, &length) != 1) return {};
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
        // A short count means end of file or an error; a file of exactly 1 MiB needs a second
        // read, which returns 0.
        if (n < buffer.size()) break;
    }
    // Tells a failed read from end of file, so a digest of partial content is not returned.
    if (std::ferror(file.get())) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return Hex(digest, length);
}

}  // namespace Engine
