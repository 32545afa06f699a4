/*
 * Opens a bundle from a file or from memory and hands out the content of its entries. Both open
 * functions take the index size from the header, bound it, and give header and index to
 * ParseIndex, which fills the entry list and the name lookup or throws. Read later fetches stored
 * bytes through ReadAt, which alone knows whether they come from the file or from memory, then
 * checks and decompresses them. totalSize has to be set before ReadAt or ParseIndex runs, since
 * both check against it.
 */
#include <corvane/platform/Bundle/BundleReader.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <corvane/platform/Bundle/Checksum.h>

namespace Engine {
namespace {

// Reads little-endian numbers out of a checked span; running past its end is a BundleError.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    template <class T>
    T Number() {
        Need(sizeof(T));
        T value = 0;
        // Puts the value together from single bytes, lowest first, so neither the machine's byte
        // order nor the alignment of the data matters. The bytes 2C 01 read as a 16-bit number
        // give 0x2C + 0x100 = 300.
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(bytes[at + i]) << (8 * i));
        at += sizeof(T);
        return value;
    }
    std::string Text(std::size_t length) {
        Need(length);
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        return text;
    }
    [[nodiscard]] bool AtEnd() const { return at == bytes.size(); }

private:
    void Need(std::size_t count) const {
        // at never exceeds bytes.size(), so this subtraction cannot wrap, whereas at + count could
        // for a huge count.
        if (count > bytes.size() - at) throw BundleError("the bundle index ends early");
    }
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

// Checked one chunk at a time while reading, so the bytes are checked while still in the cache.
constexpr std::size_t READ_CHUNK = 256 * 1024;

}  // namespace

// Also runs when an open function throws halfway, because the shared_ptr already owns the reader
// by then; the descriptor is closed on that path too. fd stays -1 for a bundle in memory.
BundleReader::~BundleReader() {
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<const BundleReader> BundleReader::OpenFile(const std::string& path, BundleLimits limits) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<BundleReader> reader(new BundleReader());
    reader->limits = limits;
    reader->filePath = path;
    reader->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader->fd < 0) throw BundleError("cannot open " + path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(reader->fd, &info) != 0 || !S_ISREG(info.st_mode)) throw BundleError(path + " is not a file");
    reader->totalSize = static_cast<std::uint64_t>(info.st_size);
    if (reader->totalSize < BundleFormat::HEADER_SIZE) throw BundleError(path + " is too short to be a bundle");
    std::uint8_t header[BundleFormat::HEADER_SIZE];
    reader->ReadAt(0, header);
    // The index size sits at byte 16, behind the magic (8 bytes), the version (4) and the entry
    // count (4). It is needed before the rest of the header has been checked.
    Cursor cursor({header + 16, 8});
    const auto indexSize = cursor.Number<std::uint64_t>();
    // Bounded before the index buffer is allocated. The subtraction is sound because totalSize is
    // at least HEADER_SIZE here: a file of 100 bytes leaves room for an index of at most 60.
    if (indexSize > BundleFormat::MAX_INDEX_SIZE || indexSize > reader->totalSize - BundleFormat::HEADER_SIZE)
        throw BundleError(path + ": the index lies past the end of the file");
    std::vector<std::uint8_t> index(static_cast<std::size_t>(indexSize));
    reader->ReadAt(BundleFormat::HEADER_SIZE, index);
    reader->ParseIndex(header, index);
    return reader;
}

std::shared_ptr<const BundleReader> BundleReader::OpenMemory(std::vector<std::uint8_t> bytes, BundleLimits limits) {
    std::shared_ptr<BundleReader> reader(new BundleReader());
    reader->limits = limits;
    reader->memory = std::move(bytes);
    reader->totalSize = reader->memory.size();
    if (reader->totalSize < BundleFormat::HEADER_SIZE) throw BundleError("too short to be a bundle");
    // Views the reader's own buffer, since bytes has been moved from.
    std::span<const std::uint8_t> all(reader->memory);
    Cursor cursor(all.subspan(16, 8));
    const auto indexSize = cursor.Number<std::uint64_t>();
    if (indexSize > BundleFormat::MAX_INDEX_SIZE || indexSize > reader->totalSize - BundleFormat::HEADER_SIZE)
        throw BundleError("the index lies past the end of the bundle");
    reader->ParseIndex(all.first(BundleFormat::HEADER_SIZE),
                       all.subspan(BundleFormat::HEADER_SIZE, static_cast<std::size_t>(indexSize)));
    return reader;
}

// The magic and version come first, because the other fields mean nothing in a foreign file. The
// declared size and the index checksum follow, and the records come last. A matching checksum
// shows only that the index is as it was written, so each record's fields are still checked one by
// one.
void BundleReader::ParseIndex(std::span<const std::uint8_t> header, std::span<const std::uint8_t> index) {
    if (std::memcmp(header.data(), BundleFormat::MAGIC, sizeof BundleFormat::MAGIC) != 0)
        throw BundleError("not a bundle (wrong magic number)");
    Cursor head(header.subspan(8));
    const auto version = head.Number<std::uint32_t>();
    if (version != BundleFormat::VERSION)
        throw BundleError("unsupported bundle format version " + std::to_string(version));
    const auto count = head.Number<std::uint32_t>();
    (void)head.Number<std::uint64_t>();  // index size, already used
    const auto indexChecksum = head.Number<std::uint64_t>();
    const auto declaredSize = head.Number<std::uint64_t>();
    if (declaredSize != totalSize)
        throw BundleError("the bundle is " + std::to_string(totalSize) + " bytes long, its header says " +
                          std::to_string(declaredSize) + " (truncated or appended to)");
    if (Checksum::Of(index) != indexChecksum) throw BundleError("the bundle index is damaged (checksum mismatch)");
    if (count > BundleFormat::MAX_ENTRIES) throw BundleError("the bundle index lists too many entries");

    Cursor cursor(index);
    // The inner call runs first, so the two length bytes are consumed before the characters they
    // count.
    bundleName = cursor.Text(cursor.Number<std::uint16_t>());
    if (!BundleFormat::IsValidName(bundleName)) throw BundleError("the bundle has an invalid name");
    const std::uint64_t dataStart = BundleFormat::HEADER_SIZE + index.size();
    // count is at most MAX_ENTRIES by now, which bounds this reservation.
    list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        BundleEntry entry;
        entry.name = cursor.Text(cursor.Number<std::uint16_t>());
        const auto kind = ParseAssetKind(cursor.Number<std::uint8_t>());
        const auto compression = cursor.Number<std::uint8_t>();
        entry.offset = cursor.Number<std::uint64_t>();
        entry.storedSize = cursor.Number<std::uint64_t>();
        entry.size = cursor.Number<std::uint64_t>();
        entry.checksum = cursor.Number<std::uint64_t>();
        if (!BundleFormat::IsValidName(entry.name)) throw BundleError("an entry of the bundle has an invalid name");
        const std::string what = "entry \"" + entry.name + "\": ";
        if (!kind) throw BundleError(what + "unknown kind");
        entry.kind = *kind;
        if (compression > static_cast<std::uint8_t>(Compression::Zstd)) throw BundleError(what + "unknown compression");
        entry.compression = static_cast<Compression>(compression);
        // The order of the tests keeps the subtraction from wrapping: it is reached only when
        // offset is at most totalSize. With totalSize 1000 and offset 900, a storedSize of 100
        // passes and 101 throws. An empty entry may sit exactly at the end.
        if (entry.offset < dataStart || entry.offset > totalSize || entry.storedSize > totalSize - entry.offset)
            throw BundleError(what + "lies outside the bundle");
        if (entry.compression == Compression::None && entry.size != entry.storedSize)
            throw BundleError(what + "stored and real sizes differ");
        list.push_back(std::move(entry));
    }
    if (!cursor.AtEnd()) throw BundleError("the bundle index has trailing bytes");
    // Built only once list is complete. The keys are views into the names held by list, so adding,
    // moving or renaming an entry after this point would leave them dangling.
    byName.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!byName.emplace(list[i].name, i).second)
            throw BundleError("entry \"" + list[i].name + "\" appears twice in the bundle");
}

// The pointer leads into list and stays valid as long as the reader lives. Null means there is no
// such entry.
const BundleEntry* BundleReader::Find(std::string_view entryName) const {
    auto it = byName.find(entryName);
    return it == byName.end() ? nullptr : &list[it->second];
}

// Fills the whole of out or throws; there are no short reads for callers to handle.
void BundleReader::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset > totalSize || out.size() > totalSize - offset) throw BundleError("read past the end of the bundle");
    if (fd < 0) {
        std::memcpy(out.data(), memory.data() + offset, out.size());
        return;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may deliver less than asked, so the loop continues from done. It takes its own
        // offset and leaves the descriptor's file position alone, which is what lets several
        // threads share fd.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // A signal arrived before any byte was read, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw BundleError("cannot read " + filePath + ": " + std::strerror(errno));
        // End of file before totalSize was reached. Without this test the loop would never finish.
        if (n == 0) throw BundleError(filePath + " became shorter while it was read");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> BundleReader::Read(std::string_view entryName) const {
    const BundleEntry* entry = Find(entryName);
    if (!entry) throw BundleError("the bundle " + bundleName + " has no entry \"" + std::string(entryName) + "\"");
    return Read(*entry);
}

std::vector<std::uint8_t> BundleReader::Read(const BundleEntry& entry) const {
    const std::string what = "entry \"" + entry.name + "\" of " + bundleName + ": ";
    // Tested before anything is allocated. The storedSize needs no limit of its own, as ParseIndex
    // has already held it to the size of the bundle.
    if (entry.size > limits.maxEntrySize) throw BundleError(what + "larger than this reader accepts");
    // Stored bytes: read chunk by chunk and checked as they arrive.
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(entry.storedSize));
    // An entry of 600 KiB is read as chunks of 256, 256 and 88 KiB. An empty entry skips the loop,
    // and its checksum is compared with that of no bytes at all.
    Checksum sum;
    for (std::size_t at = 0; at < stored.size(); at += READ_CHUNK) {
        const std::size_t n = std::min(READ_CHUNK, stored.size() - at);
        std::span<std::uint8_t> chunk(stored.data() + at, n);
        ReadAt(entry.offset + at, chunk);
        sum.Update(chunk);
    }
    // The checksum covers the stored form, so damaged data is turned away before zstd sees it.
    if (sum.Final() != entry.checksum) throw BundleError(what + "damaged (checksum mismatch)");
    if (entry.compression == Compression::None) return stored;

    // The frame must state its own content size, and that must equal the size in the index. The
    // buffer below is then allocated to exactly that size, already held to the limit above.
    const auto frameSize = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (frameSize == ZSTD_CONTENTSIZE_ERROR || frameSize == ZSTD_CONTENTSIZE_UNKNOWN || frameSize != entry.size)
        throw BundleError(what + "the compressed data does not match its size");
    std::vector<std::uint8_t> content(static_cast<std::size_t>(entry.size));
    // One decompression context per thread: making one per entry costs more than decompressing a
    // small entry.
    thread_local std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) throw BundleError(what + "out of memory for decompression");
    const std::size_t got =
        ZSTD_decompressDCtx(context.get(), content.data(), content.size(), stored.data(), stored.size());
    if (ZSTD_isError(got)) throw BundleError(what + "cannot decompress: " + ZSTD_getErrorName(got));
    if (got != content.size()) throw BundleError(what + "decompressed to the wrong size");
    return content;
}

}  // namespace Engine
