/*
 * Splits a path into its two names in one constructor, or throws.
 */
#include <corvane/framework/BaseKit/Asset.h>

#include <cctype>

namespace Corvane {

Asset::Asset(std::string_view path) {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos)
        throw std::invalid_argument("asset path \"" + std::string(path) + "\" has no \"/\" (bundle/asset)");
    bundle.assign(path.substr(0, slash));
    for (auto& c : bundle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto rest = path.substr(slash + 1);
    // Without a second slash find returns npos and substr keeps the whole rest; "UI/Main /x" ends
    // up as "Main".
    asset.assign(rest.substr(0, rest.find('/')));
    while (!asset.empty() && std::isspace(static_cast<unsigned char>(asset.back()))) asset.pop_back();
}

}  // namespace Corvane
