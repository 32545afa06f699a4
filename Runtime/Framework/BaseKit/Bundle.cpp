/*
 * Converts asset-info JSON to Bundle records and back, and computes and recognises their content
 * codes. ParseInfo parses the text, refuses a root that is not an object and returns the list read
 * through Variables<Bundle>; from_json fills a single entry.
 */
#include <corvane/framework/BaseKit/Bundle.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include <corvane/framework/Entity/Variables.h>
#include <corvane/platform/IO/Sha256.h>

namespace Corvane {

std::size_t Bundle::GetHashCode() const {
    std::size_t hash = std::hash<std::string>{}(size);
    hash = hash * 31 + std::hash<std::string>{}(code);
    return hash * 31 + std::hash<std::string>{}(name);
}

bool Bundle::HasSha256Code() const {
    if (code.size() != 64) return false;
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Bundle::ContentCode(std::span<const std::uint8_t> bytes) { return Engine::Sha256Hex(bytes); }

void to_json(nlohmann::json& json, const Bundle& bundle) {
    json = nlohmann::json{{"code", bundle.code}, {"name", bundle.name}, {"size", bundle.size}};
}

void from_json(const nlohmann::json& json, Bundle& bundle) {
    if (!json.is_object())
        throw nlohmann::json::type_error::create(302, "an asset-info entry must be an object", &json);
    auto text = [&](const char* key, std::string& field) {
        // A missing key leaves the field as it was, which is empty for a fresh Bundle; a value
        // that is not a string, such as a bare 12 for size, makes get throw a type_error.
        if (auto it = json.find(key); it != json.end()) field = it->get<std::string>();
    };
    text("code", bundle.code);
    text("name", bundle.name);
    text("size", bundle.size);
}

std::vector<Bundle> Bundle::ParseInfo(std::string_view text) {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) throw std::invalid_argument("an asset-info file must be a JSON object");
    return json.get<Variables<Bundle>>().value;
}

}  // namespace Corvane
