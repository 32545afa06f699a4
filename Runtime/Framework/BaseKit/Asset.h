#pragma once
// Asset: an asset path split into its bundle and asset names. "Prefabs/NetworkManager" names the
// asset "NetworkManager" in the bundle "prefabs": the bundle piece is lower-cased, the asset
// piece loses trailing white space, pieces after the second are ignored.
#include <stdexcept>
#include <string>
#include <string_view>

namespace Corvane {

struct Asset {
    std::string asset;
    std::string bundle;

    Asset() = default;
    /// Throws std::invalid_argument when `path` has no "/".
    explicit Asset(std::string_view path);
};

}  // namespace Corvane
