// CodeLoader: memfd + dlopen of game libraries, and the native no-op metadata step.
#include <corvane/platform/Code/CodeLoader.h>

#include <dlfcn.h>
#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <corvane/platform/Reflection/Reflection.h>

namespace Engine {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t HostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t HostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t HostMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t HostMachine = EM_ARM;
#else
// On other architectures the machine check refuses any image that names a real machine.
constexpr std::uint16_t HostMachine = EM_NONE;
#endif

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
using ElfHeader = Elf64_Ehdr;
using ElfProgramHeader = Elf64_Phdr;
constexpr unsigned char HostClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfProgramHeader = Elf32_Phdr;
constexpr unsigned char HostClass = ELFCLASS32;
#endif

// The size test comes first so that memcmp cannot read past a short image.
bool IsElf(std::span<const std::uint8_t> image) {
    return image.size() >= SELFMAG && std::memcmp(image.data(), ELFMAG, SELFMAG) == 0;
}

// A library stays loaded for the whole run, and so does its memfd: the dynamic loader knows the
// library by its path "/proc/self/fd/N", and a closed descriptor number would be handed out
// again, making the next library's path look like one already open.
struct LoadedLibrary {
    std::string name;
    int fd = -1;
    void* handle = nullptr;
};
// Guards `libraries`, for both adding and listing.
std::mutex librariesLock;
std::vector<LoadedLibrary> libraries;

}  // namespace

// Returns at the first failed check, and later checks rely on earlier ones. SupplementMetadata
// compares the returned text, so the wording of the machine reason is part of the contract.
std::string CodeLoader::CheckImage(std::span<const std::uint8_t> image) {
    if (image.empty()) return "the image is empty";
    if (!IsElf(image)) return "not an ELF image";
    if (image.size() < sizeof(ElfHeader)) return "truncated ELF header";
    ElfHeader header;
    // Copied out because the bytes may not be aligned for a header struct.
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_ident[EI_CLASS] != HostClass) return "ELF class does not match this machine";
    // Class and byte order are single bytes, readable on any machine. They must match before wider
    // fields such as e_type can be trusted to read correctly.
    if (header.e_ident[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB))
        return "ELF byte order does not match this machine";
    if (header.e_type != ET_DYN) return "not a shared object";
    if (header.e_machine != HostMachine) return "built for another machine";
    // Dividing the remaining space avoids an overflowing product. With 1000 bytes, offset 64 and
    // entries of 56 bytes, 936 / 56 allows 16 headers. An entry size of 0 is divided as 1 here and
    // refused by the next check.
    if (header.e_phoff == 0 || header.e_phoff >= image.size() ||
        header.e_phnum > (image.size() - header.e_phoff) / (header.e_phentsize ? header.e_phentsize : 1))
        return "program headers lie outside the image";
    if (header.e_phentsize != sizeof(ElfProgramHeader)) return "unexpected program header size";
    // A cut image would otherwise load and fault later, when a page past its end is touched.
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfProgramHeader segment;
        std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        // The offset is tested first so the subtraction cannot wrap; adding offset and size
        // instead could overflow.
        if (segment.p_offset > image.size() || segment.p_filesz > image.size() - segment.p_offset)
            return "a segment lies outside the image (truncated?)";
    }
    // Offset 0 means there is no section table, which is allowed. The cast matters because two
    // 16-bit factors promote to int, where 65535 * 65535 overflows.
    if (header.e_shoff != 0 &&
        (header.e_shoff > image.size() ||
         static_cast<std::uint64_t>(header.e_shnum) * header.e_shentsize > image.size() - header.e_shoff))
        return "section headers lie outside the image (truncated?)";
    return {};
}

SupplementResult CodeLoader::SupplementMetadata(std::span<const std::uint8_t> image, SupplementMode) {
    if (image.empty()) return SupplementResult::Empty;
    if (!IsElf(image)) return SupplementResult::Ok;  // opaque metadata: nothing to do for native code
    const std::string reason = CheckImage(image);
    if (reason.empty()) return SupplementResult::Ok;
    // The class is checked before the machine, so a 32-bit ARM library on a 64-bit host gives
    // BadImage, not WrongMachine.
    return reason == "built for another machine" ? SupplementResult::WrongMachine : SupplementResult::BadImage;
}

const Assembly* CodeLoader::Load(std::span<const std::uint8_t> image, std::string_view assemblyName) {
    const std::string name(assemblyName);
    if (const std::string reason = CheckImage(image); !reason.empty())
        throw std::runtime_error("cannot load " + name + ": " + reason);

    // The name is only a label for the in-memory file. MFD_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = memfd_create(name.empty() ? "library" : name.c_str(), MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot load " + name + ": memfd_create: " + std::strerror(errno));
    std::size_t written = 0;
    // A write may take only part of the image, so the loop continues from `written`. An
    // interrupted call is retried, and a result of 0 counts as failure so the loop cannot spin
    // forever.
    while (written < image.size()) {
        const ssize_t n = ::write(fd, image.data() + written, image.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may change errno.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot load " + name + ": writing the image: " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }

    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // Clears any older error, so the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a missing function fail here rather than at its first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of later ones. Static initialisers run before
    // this returns.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        ::close(fd);
        throw std::runtime_error("cannot load " + name + ": " + (error ? error : "unknown dynamic loader error"));
    }
    {
        std::lock_guard guard(librariesLock);
        // Recorded before the lookup, so a library that registered nothing under `name` is still
        // listed.
        libraries.push_back({name, fd, handle});
    }
    return Reflection::GetAssembly(name);
}

// Returns a copy made under the lock. A name loaded twice appears twice.
std::vector<std::string> CodeLoader::LoadedLibraries() {
    std::lock_guard guard(librariesLock);
    std::vector<std::string> names;
    for (const auto& library : libraries) names.push_back(library.name);
    return names;
}

}  // namespace Engine
