/*
 * Builds a complete bundle file in memory. Add only checks and queues an entry; Finish packs the
 * queued entries, works out the index size, writes the index with final offsets, and then joins
 * header, index and data. Entries keep the order in which they were added, in the index and in the
 * data alike. Finish leaves the queue as it was. The fields written here must match, in order and
 * width, those BundleReader::ParseIndex reads.
 */
#include <corvane/platform/Bundle/BundleWriter.h>

#include <algorithm>
#include <memory>

#include <zstd.h>

#include <corvane/platform/Bundle/Checksum.h>

namespace Engine {
namespace {

// The width written is that of T, which is why callers cast to the field's exact type. A wider
// type would shift everything behind it.
template <class T>
void Put(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Overwrites bytes that are already there, so out must reach at least to at + sizeof(T).
template <class T>
void PutAt(std::vector<std::uint8_t>& out, std::size_t at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutName(std::vector<std::uint8_t>& out, const std::string& name) {
    // Names have passed IsValidName, which holds them to 1024 bytes, so the length fits in 16
    // bits.
    Put(out, static_cast<std::uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& bytes, int level) {
    std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!context) throw BundleError("out of memory for compression");
    // Fixed parameters so the output is the same on every run: no threads, no dictionary id.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    // BundleReader::Read refuses a frame that does not state its content size.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    // The index already carries a checksum of the stored bytes, so one inside the frame would only
    // add to its size.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_dictIDFlag, 0);
    // The worst-case size for this input, cut down to the real one after compressing.
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
    const std::size_t n = ZSTD_compress2(context.get(), out.data(), out.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(n)) throw BundleError(std::string("compression failed: ") + ZSTD_getErrorName(n));
    out.resize(n);
    return out;
}

}  // namespace

BundleWriter::BundleWriter(std::string name) : bundleName(std::move(name)) {
    if (!BundleFormat::IsValidName(bundleName)) throw BundleError("invalid bundle name \"" + bundleName + "\"");
}

void BundleWriter::Add(std::string name, AssetKind kind, std::vector<std::uint8_t> bytes, bool compress) {
    if (!BundleFormat::IsValidName(name)) throw BundleError("invalid entry name \"" + name + "\"");
    // Caught here because a reader rejects the whole bundle over one repeated name.
    if (std::any_of(pending.begin(), pending.end(), [&](const Pending& p) { return p.name == name; }))
        throw BundleError("entry \"" + name + "\" added twice to " + bundleName);
    if (pending.size() >= BundleFormat::MAX_ENTRIES) throw BundleError("too many entries in " + bundleName);
    pending.push_back(Pending{std::move(name), kind, std::move(bytes), compress});
}

void BundleWriter::Add(std::string name, AssetKind kind, const std::string& text, bool compress) {
    Add(std::move(name), kind, std::vector<std::uint8_t>(text.begin(), text.end()), compress);
}

std::vector<std::uint8_t> BundleWriter::Finish(int compressionLevel) const {
    struct Stored {
        Compression compression;
        std::vector<std::uint8_t> bytes;
    };
    // Gets exactly one element per pending entry, in the same order, as the loops below pair the
    // two by position.
    std::vector<Stored> stored;
    stored.reserve(pending.size());
    for (const auto& entry : pending) {
        if (entry.compress && !entry.bytes.empty()) {
            auto packed = Compress(entry.bytes, compressionLevel);
            // Compression has to gain at least one byte: 100 bytes that pack to 100 or more are
            // stored as they are and need no decompressing later.
            if (packed.size() < entry.bytes.size()) {
                stored.push_back({Compression::Zstd, std::move(packed)});
                continue;
            }
        }
        stored.push_back({Compression::None, entry.bytes});
    }

    // The index first, with offsets known once its size is.
    std::size_t indexSize = 2 + bundleName.size();
    // Each entry takes a 2-byte name length, the name, one byte each for kind and compression, and
    // four 8-byte numbers. One named "map" takes 2 + 3 + 2 + 32 = 39 bytes. The offsets rest on
    // this sum, so a field added to the loop below must be counted here too.
    for (const auto& entry : pending) indexSize += 2 + entry.name.size() + 2 + 4 * 8;
    if (indexSize > BundleFormat::MAX_INDEX_SIZE) throw BundleError("the index of " + bundleName + " is too large");
    std::vector<std::uint8_t> index;
    index.reserve(indexSize);
    PutName(index, bundleName);
    std::uint64_t offset = BundleFormat::HEADER_SIZE + indexSize;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        PutName(index, pending[i].name);
        Put(index, static_cast<std::uint8_t>(pending[i].kind));
        Put(index, static_cast<std::uint8_t>(stored[i].compression));
        Put(index, offset);
        Put(index, static_cast<std::uint64_t>(stored[i].bytes.size()));
        Put(index, static_cast<std::uint64_t>(pending[i].bytes.size()));
        Put(index, Checksum::Of(stored[i].bytes));
        offset += stored[i].bytes.size();
    }

    std::vector<std::uint8_t> file(BundleFormat::HEADER_SIZE, 0);
    file.reserve(static_cast<std::size_t>(offset));
    std::copy(std::begin(BundleFormat::MAGIC), std::end(BundleFormat::MAGIC), file.begin());
    PutAt(file, 8, BundleFormat::VERSION);
    PutAt(file, 12, static_cast<std::uint32_t>(pending.size()));
    PutAt(file, 16, static_cast<std::uint64_t>(index.size()));
    PutAt(file, 24, Checksum::Of(index));
    // After the loop offset points just past the last entry, which makes it the size of the whole
    // file. The reader compares it with the real size to notice truncation.
    PutAt(file, 32, offset);
    file.insert(file.end(), index.begin(), index.end());
    for (const auto& s : stored) file.insert(file.end(), s.bytes.begin(), s.bytes.end());
    return file;
}

}  // namespace Engine
