/*
 * Wraps POSIX descriptor calls into whole-file operations that report failure through their return
 * values. Both readers share one template loop, and the text form of WriteAtomic forwards to the
 * byte form. A replacement runs create, write, fsync, close and rename in that order, and a
 * failure after creation unlinks the temporary file. WriteAtomic flushes only the file's content;
 * the folder entry changed by the rename is flushed separately by SyncFolder.
 */
#include <corvane/platform/IO/File.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engine::File {
namespace {

// Takes the error code as a value because cleanup calls made before reporting may overwrite errno.
void SetError(std::string* error, std::string_view what, const std::string& path, int code) {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(code);
}

template <class Container>
std::optional<Container> ReadAll(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Opening a folder read-only succeeds, so this type check is what rejects it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Container data;
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        // A zero-length read would return 0 and look like end of file, so a full buffer must grow
        // first. An unchanged 10-byte file fills at 10, grows to 4106, reads 0 and is trimmed back
        // to 10.
        if (filled == data.size()) data.resize(data.size() + 4096);  // the file grew meanwhile
        ssize_t n = ::read(fd, data.data() + filled, data.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(filled);
    return data;
}

// Appends to the full path, so the temporary file shares the target's folder and the rename stays
// within one file system.
std::string TemporaryName(const std::string& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp%016llx", static_cast<unsigned long long>(random()));
    return path + suffix;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path) {
    return ReadAll<std::vector<std::uint8_t>>(path);
}

std::optional<std::string> ReadAllText(const std::string& path) { return ReadAll<std::string>(path); }

bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode, std::string* error) {
    const std::string temporary = TemporaryName(path);
    // O_EXCL makes a name collision fail instead of overwriting another writer's temporary file.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        SetError(error, "cannot create", temporary, errno);
        return false;
    }
    auto fail = [&](std::string_view what) {
        int code = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        SetError(error, what, path, code);
        return false;
    };
    ::fchmod(fd, mode);  // the umask must not loosen or tighten what the caller asked for
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("cannot write");
        // A write may be partial: if 4096 of 10000 bytes are taken, the next call starts at 4096
        // with 5904 left.
        written += static_cast<std::size_t>(n);
    }
    // Must precede the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (::fsync(fd) != 0) return fail("cannot flush");
    // Does not use fail, which would close the descriptor a second time, when its number may
    // already belong to another thread's file.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        SetError(error, "cannot close", path, code);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        SetError(error, "cannot replace", path, code);
        return false;
    }
    return true;
}

bool WriteAtomic(const std::string& path, std::string_view text, unsigned mode, std::string* error) {
    return WriteAtomic(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode, error);
}

bool SyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool Delete(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool CreateFolder(const std::string& path, unsigned mode, bool enforceMode) {
    std::error_code ec;
    std::filesystem::path full(path);
    std::filesystem::path partial;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn.
    for (const auto& part : full) {
        partial /= part;
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also reported for a plain file of that name, so the final path is checked to be a
    // folder.
    if (!std::filesystem::is_directory(full, ec)) return false;
    if (enforceMode && ::chmod(path.c_str(), mode) != 0) return false;
    return true;
}

}  // namespace Engine::File
