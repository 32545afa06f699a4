#pragma once
// BundleWriter: builds one bundle file in memory. Entries keep the order they were added in;
// the output depends only on the name, the entries and the compression level, so the same input
// gives byte-identical bundles. An entry is stored compressed (zstd) only when asked and when that
// makes it smaller.
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/platform/Bundle/BundleFormat.h>

namespace Engine {

class BundleWriter {
public:
    /// Throws BundleError for an invalid bundle name.
    explicit BundleWriter(std::string bundleName);

    /// Adds an entry. Throws BundleError for an invalid or repeated name.
    void Add(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes, bool compress = true);
    void Add(std::string name, AssetKind kind, const std::string& text, bool compress = true);

    /// The finished bundle file.
    [[nodiscard]] std::vector<std::uint8_t> Finish(int compressionLevel = 9) const;

private:
    struct Pending {
        std::string name;
        AssetKind kind;
        std::vector<std::uint8_t> bytes;
        bool compress;
    };
    std::string bundleName;
    std::vector<Pending> pending;
};

}  // namespace Engine
