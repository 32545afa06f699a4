#pragma once
// CodeLoader: loads game code ("assemblies") that arrives as bytes, e.g. out of an asset bundle.
// Game code here is a native shared library built against the Corvane shared libraries. Load
// puts the image into an anonymous in-memory file (memfd), opens it with the dynamic loader
// through /proc/self/fd/N and keeps it loaded for the rest of the run; nothing touches the disk.
// While it opens, the library's static initialisers register its types in the one reflection
// registry (under the assembly name its sources give, e.g. "HotUpdate") and fill their codec
// slots; because the library links the same Corvane shared libraries as the host, it shares the
// host's registry, global manager, pools and slots instead of carrying copies.
//
// SupplementMetadata is the step an interpreter of ahead-of-time compiled code needs before
// loading (metadata of the shipped assemblies, handed over as bytes). Native code has no such
// metadata: the step only checks the bytes (not empty; an ELF image must be a well-formed
// shared object for this machine) and otherwise does nothing. Callers run it anyway so that the
// boot sequence stays the same whatever kind of code it loads.
//
// The caller decides whether the bytes may be trusted (the boot loads only code whose bundle
// matched a verified content hash, or code shipped with the application). Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Assembly;

enum class SupplementMode : std::uint8_t { Consistent, Superset };

/// Result codes of SupplementMetadata (0 is success).
enum class SupplementResult : int { Ok = 0, Empty = 1, BadImage = 2, WrongMachine = 3 };

class CodeLoader {
public:
    /// Checks the metadata image of an ahead-of-time compiled assembly (see above).
    static SupplementResult SupplementMetadata(std::span<const std::uint8_t> image,
                                               SupplementMode mode = SupplementMode::Superset);

    /// Loads a library image and returns the assembly `assemblyName` it registered (null when it
    /// registered no type under that name). Throws std::runtime_error with the reason when the
    /// bytes are not a shared object for this machine or the dynamic loader refuses them (a
    /// missing symbol, a missing dependency). Loading is permanent: types stay registered.
    static const Assembly* Load(std::span<const std::uint8_t> image, std::string_view assemblyName);

    /// The names given to Load for every library loaded so far, in load order.
    static std::vector<std::string> LoadedLibraries();

    /// Empty when `image` looks like a shared object for this machine, else the reason.
    static std::string CheckImage(std::span<const std::uint8_t> image);
};

}  // namespace Engine
