#pragma once
// The game's own templates as Apps/Game packs them (bundle "prefabs", from the real content files
// in Apps/Game/Content/prefabs), written into a test's streaming folder for the asset manager.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Framework/TestBundles.h"

namespace GameContent {

/// Writes the bundle "prefabs" with the templates `names` and its manifest into `linux` (the
/// streaming folder's "Linux").
inline void WriteTemplates(const std::filesystem::path& linux, const std::vector<std::string>& names) {
    std::vector<TestBundles::Entry> prefabs;
    for (const std::string& name : names) {
        std::ifstream file(std::string(CORVANE_GAME_PREFABS) + "/" + name + ".prefab.json", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        prefabs.push_back({name, Engine::AssetKind::Template, TestBundles::Bytes(text)});
    }
    std::filesystem::create_directories(linux);
    TestBundles::Write(linux, {{"prefabs", prefabs}});
}

}  // namespace GameContent
