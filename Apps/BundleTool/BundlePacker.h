#pragma once
// BundlePacker: turns a folder of source content into bundles, the platform's manifest bundle
// and the asset-info file, and checks such an output folder again. The source folder holds one
// sub-folder per bundle (its name, lower case, is the bundle's name); in it:
//   Name.prefab.json  a scene-object template "Name"      Name.scene.json  a scene "Name"
//   Name.table.json   a data table (reflected data object) "Name"
//   Name.txt          a text asset "Name"                  Name.bytes       a bytes asset "Name"
//   Name.wav/.ogg/.flac  an audio clip "Name"              anything else    a bytes asset named as the file
//   bundle.json       {"dependencies": ["other", ...]}: bundles this one needs loaded first
// Files starting with "." are skipped; nested folders are an error. The same input gives
// byte-identical output. Errors throw PackError with a readable message.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace BundleTool {

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackOptions {
    std::string contentFolder;
    std::string platform;                      // e.g. "Linux": the manifest bundle's name and the output sub-folder
    std::string outFolder;                     // bundles go to outFolder/platform/
    std::string infoName = "AssetBundleInfo";  // the asset-info file is infoName + ".json"
    int compressionLevel = 9;
    bool compress = true;
    /// Called before each bundle is built: (index from 1, count, bundle name).
    std::function<void(int, int, const std::string&)> progress;
};

struct PackedBundle {
    std::string name;
    std::string code;  // lower-case hex SHA-256 of the file
    std::uint64_t size = 0;
};

/// Packs everything; returns the bundles written (the manifest bundle last).
std::vector<PackedBundle> Pack(const PackOptions& options);

struct VerifyProblem {
    std::string bundle;
    std::string what;
};
/// Checks every bundle listed in folder/infoName.json: present, of the listed size and code,
/// readable (index and every entry). Returns the problems found (empty: all good).
std::vector<VerifyProblem> Verify(const std::string& folder, const std::string& infoName = "AssetBundleInfo");

}  // namespace BundleTool
