#pragma once
// AssetBundleManifest: the dependency manifest stored in the bundle named after the platform,
// under the entry "AssetBundleManifest". For every bundle of the build it lists the bundles it
// depends on, directly and all of them (indirect ones included, in load order). JSON form:
//     {"bundles": [{"name": "prefabs", "dependencies": ["shared"], "allDependencies": ["base", "shared"]}]}
// Owned by the data-object store.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/platform/DataObject.h>

namespace Engine {

class AssetBundleManifest final : public DataObject {
public:
    struct Record {
        std::string name;
        std::vector<std::string> dependencies;
        std::vector<std::string> allDependencies;
    };

    AssetBundleManifest() { SetName("AssetBundleManifest"); }

    /// Every bundle of the build, in the manifest's order.
    [[nodiscard]] std::vector<std::string> GetAllAssetBundles() const;
    /// All dependencies of `bundle` (direct and indirect) in load order; empty when unknown.
    [[nodiscard]] std::vector<std::string> GetAllDependencies(std::string_view bundle) const;
    [[nodiscard]] std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;

    /// Throws BundleError on a bad form.
    static std::vector<Record> Parse(const nlohmann::json& json);
    static nlohmann::json ToJson(const std::vector<Record>& records);
    void SetRecords(std::vector<Record> value) { records = std::move(value); }

private:
    std::vector<Record> records;
};

}  // namespace Engine
