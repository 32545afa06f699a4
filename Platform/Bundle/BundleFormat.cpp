/*
 * Checks kind bytes and names against the bundle format. The switch in AssetKindName doubles as
 * the list of known kinds, because ParseAssetKind accepts a byte only if that switch has a name
 * for it.
 */
#include <corvane/platform/Bundle/BundleFormat.h>

namespace Engine {

std::string_view AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "text";
        case AssetKind::Bytes:
            return "bytes";
        case AssetKind::Template:
            return "template";
        case AssetKind::Scene:
            return "scene";
        case AssetKind::DataTable:
            return "table";
        case AssetKind::AudioClip:
            return "audio";
        case AssetKind::Manifest:
            return "manifest";
    }
    return {};
}

std::optional<AssetKind> ParseAssetKind(std::uint8_t value) {
    const auto kind = static_cast<AssetKind>(value);
    if (AssetKindName(kind).empty()) return std::nullopt;
    return kind;
}

bool BundleFormat::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > MAX_NAME_LENGTH) return false;
    // The bytes are taken as unsigned so that UTF-8 bytes such as 0xC3 do not turn negative and
    // fail the test against 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

}  // namespace Engine
