#pragma once
// BundleReader: an opened bundle file. Opening reads and checks only the header and the index;
// an entry's bytes are read, checked against its checksum and decompressed when asked for. Every
// offset and size from the file is checked before use, so a truncated, foreign or damaged file
// gives a BundleError and never a read past the data. Immutable once opened and safe to read from
// several threads at once (entries are read with positioned reads). Shared by the asset bundle
// object and the loads in flight, so a read that outlives an unloaded bundle stays valid.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <corvane/platform/Bundle/BundleFormat.h>

namespace Engine {

struct BundleEntry {
    std::string name;
    AssetKind kind = AssetKind::Bytes;
    Compression compression = Compression::None;
    std::uint64_t offset = 0;      // from the start of the file
    std::uint64_t storedSize = 0;  // bytes in the file
    std::uint64_t size = 0;        // bytes once decompressed
    std::uint64_t checksum = 0;    // of the stored bytes
};

struct BundleLimits {
    /// Largest entry (decompressed) a read will allocate.
    std::uint64_t maxEntrySize = 1ull << 30;
};

class BundleReader {
public:
    ~BundleReader();
    BundleReader(const BundleReader&) = delete;
    BundleReader& operator=(const BundleReader&) = delete;

    /// Opens a bundle file and reads its index. Throws BundleError.
    static std::shared_ptr<const BundleReader> OpenFile(const std::string& path, BundleLimits limits = {});
    /// The same over bytes in memory (kept by the reader).
    static std::shared_ptr<const BundleReader> OpenMemory(std::vector<std::uint8_t> bytes, BundleLimits limits = {});

    /// The bundle's name as the packer wrote it.
    [[nodiscard]] const std::string& name() const { return bundleName; }
    [[nodiscard]] const std::vector<BundleEntry>& entries() const { return list; }
    [[nodiscard]] const BundleEntry* Find(std::string_view entryName) const;
    [[nodiscard]] std::uint64_t fileSize() const { return totalSize; }
    /// Where the bundle was opened from ("" for memory).
    [[nodiscard]] const std::string& path() const { return filePath; }

    /// The entry's content: read, checked and decompressed. Throws BundleError.
    [[nodiscard]] std::vector<std::uint8_t> Read(const BundleEntry& entry) const;
    [[nodiscard]] std::vector<std::uint8_t> Read(std::string_view entryName) const;

private:
    BundleReader() = default;
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void ParseIndex(std::span<const std::uint8_t> header, std::span<const std::uint8_t> index);

    int fd = -1;
    std::vector<std::uint8_t> memory;
    std::string filePath;
    std::string bundleName;
    std::uint64_t totalSize = 0;
    BundleLimits limits;
    std::vector<BundleEntry> list;
    std::unordered_map<std::string_view, std::size_t> byName;
};

}  // namespace Engine
