#pragma once
// BundleFormat: the layout of an asset-bundle file, shared by the reader, the writer and the
// packer. docs/bundle-format.md describes it byte by byte. In short: a fixed header (magic,
// version, entry count, index size and checksum, file size), the index (bundle name, then one
// record per entry: name, kind, compression, offset, stored size, size, checksum), then the
// entries' bytes. All numbers are little-endian.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Engine {

/// What an entry holds, and so which object reading it gives.
enum class AssetKind : std::uint8_t {
    Text = 1,       // UTF-8 text (a text asset)
    Bytes = 2,      // raw bytes (a text asset read as bytes: code libraries, images...)
    Template = 3,   // a scene-object template (JSON tree, see SceneTemplate)
    Scene = 4,      // a scene (JSON list of trees)
    DataTable = 5,  // a reflected engine data object (JSON: type and fields), e.g. a data table
    AudioClip = 6,  // an encoded audio clip (the file's bytes)
    Manifest = 7,   // the dependency manifest (only in the bundle named after the platform)
};

enum class Compression : std::uint8_t { None = 0, Zstd = 1 };

/// "text", "bytes", "template", ...; empty for a value that is not a kind.
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::uint8_t value);

/// A bundle file that cannot be used (truncated, foreign, damaged, a bad entry). The message
/// says what is wrong.
class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace BundleFormat {

inline constexpr char MAGIC[8] = {'C', 'V', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr std::uint32_t VERSION = 1;
inline constexpr std::size_t HEADER_SIZE = 40;
/// Name of the manifest entry inside the platform's manifest bundle.
inline constexpr std::string_view MANIFEST_NAME = "AssetBundleManifest";

// Limits that keep a hostile index from asking for absurd amounts of memory.
inline constexpr std::uint32_t MAX_ENTRIES = 1u << 20;
inline constexpr std::uint64_t MAX_INDEX_SIZE = 64ull << 20;
inline constexpr std::size_t MAX_NAME_LENGTH = 1024;

/// Whether `name` may name an entry or a bundle: not empty, at most MAX_NAME_LENGTH bytes, no
/// "/", "\\" or control characters (asset paths are "bundle/asset", split at "/").
bool IsValidName(std::string_view name);

}  // namespace BundleFormat
}  // namespace Engine
