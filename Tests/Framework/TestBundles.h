#pragma once
// Bundles written by a test into its streaming folder, with a manifest bundle listing them (no
// dependencies), for tests that need content of their own beside or instead of the sample.
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/IO/File.h>

namespace TestBundles {

struct Entry {
    std::string name;
    Engine::AssetKind kind;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

/// Writes every bundle of `bundles` (name → entries) and the manifest bundle "Linux" into
/// `folder` (the streaming folder's "Linux").
inline void Write(const std::filesystem::path& folder, const std::map<std::string, std::vector<Entry>>& bundles) {
    std::string manifest = "{\"bundles\": [";
    bool first = true;
    for (const auto& [name, entries] : bundles) {
        Engine::BundleWriter writer(name);
        for (const auto& entry : entries) writer.Add(entry.name, entry.kind, entry.bytes);
        Engine::File::WriteAtomic((folder / name).string(), writer.Finish());
        manifest += std::string(first ? "" : ", ") + "{\"name\": \"" + name +
                    "\", \"dependencies\": [], \"allDependencies\": []}";
        first = false;
    }
    manifest += "]}";
    Engine::BundleWriter writer("Linux");
    writer.Add("AssetBundleManifest", Engine::AssetKind::Manifest, Bytes(manifest));
    Engine::File::WriteAtomic((folder / "Linux").string(), writer.Finish());
}

}  // namespace TestBundles
