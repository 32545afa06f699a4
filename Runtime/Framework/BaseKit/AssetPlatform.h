#pragma once
// AssetPlatform: the platform an asset build targets. Its enumerator name is the platform folder
// and the manifest bundle name ("Android").
#include <cstdint>
#include <optional>
#include <string_view>

namespace Corvane {

enum class AssetPlatform : std::uint8_t {
    StandaloneOSX = 2,
    StandaloneWindows = 5,
    IOS = 9,
    Android = 13,
    WebGL = 20,
    Linux = 24,  // desktop and server builds of this runtime
};

/// The enumerator's name ("Android"); empty for a value that names no platform.
constexpr std::string_view AssetPlatformName(AssetPlatform platform) {
    switch (platform) {
        case AssetPlatform::StandaloneOSX:
            return "StandaloneOSX";
        case AssetPlatform::StandaloneWindows:
            return "StandaloneWindows";
        case AssetPlatform::IOS:
            return "IOS";
        case AssetPlatform::Android:
            return "Android";
        case AssetPlatform::WebGL:
            return "WebGL";
        case AssetPlatform::Linux:
            return "Linux";
    }
    return {};
}

/// The platform named `name`, if any (exact, case-sensitive).
constexpr std::optional<AssetPlatform> ParseAssetPlatform(std::string_view name) {
    for (auto p : {AssetPlatform::StandaloneOSX, AssetPlatform::StandaloneWindows, AssetPlatform::IOS,
                   AssetPlatform::Android, AssetPlatform::WebGL, AssetPlatform::Linux})
        if (AssetPlatformName(p) == name) return p;
    return std::nullopt;
}

}  // namespace Corvane
