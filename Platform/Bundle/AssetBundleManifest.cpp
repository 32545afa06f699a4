/*
 * Converts the dependency manifest between JSON and a list of records, and answers queries by
 * bundle name over such a list. Parse checks each entry as it goes and throws on the first bad
 * one, so a caller gets the whole list or none of it. ToJson writes the same three members that
 * Parse reads, so its output parses back to equal records. The queries return copies, in the order
 * the records hold.
 */
#include <corvane/platform/Bundle/AssetBundleManifest.h>

#include <corvane/platform/Bundle/BundleFormat.h>

namespace Engine {
namespace {

// A missing member counts as an empty list. One that is present must be an array of strings, so an
// explicit null is an error.
std::vector<std::string> Names(const nlohmann::json& json, const char* member) {
    std::vector<std::string> names;
    auto it = json.find(member);
    if (it == json.end()) return names;
    if (!it->is_array()) throw BundleError(std::string("manifest: \"") + member + "\" must be a list of names");
    for (const auto& name : *it) {
        if (!name.is_string()) throw BundleError(std::string("manifest: \"") + member + "\" must be a list of names");
        names.push_back(name.get<std::string>());
    }
    return names;
}

}  // namespace

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> names;
    for (const auto& r : records) names.push_back(r.name);
    return names;
}

// The first record with this name answers. An unknown bundle and one without dependencies look the
// same to the caller.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    for (const auto& r : records)
        if (r.name == bundle) return r.allDependencies;
    return {};
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    for (const auto& r : records)
        if (r.name == bundle) return r.dependencies;
    return {};
}

std::vector<AssetBundleManifest::Record> AssetBundleManifest::Parse(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("bundles") || !json["bundles"].is_array())
        throw BundleError("manifest: a JSON object with a \"bundles\" list is expected");
    std::vector<Record> records;
    for (const auto& entry : json["bundles"]) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string())
            throw BundleError("manifest: every bundle needs a \"name\"");
        records.push_back(
            Record{entry["name"].get<std::string>(), Names(entry, "dependencies"), Names(entry, "allDependencies")});
    }
    return records;
}

nlohmann::json AssetBundleManifest::ToJson(const std::vector<Record>& records) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : records)
        list.push_back({{"name", r.name}, {"dependencies", r.dependencies}, {"allDependencies", r.allDependencies}});
    return nlohmann::json{{"bundles", list}};
}

}  // namespace Engine
