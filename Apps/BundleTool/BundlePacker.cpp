#include "BundlePacker.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include <corvane/platform/Bundle/AssetBundleManifest.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Bundle/ObjectData.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/IO/Sha256.h>

namespace fs = std::filesystem;

namespace BundleTool {
namespace {

constexpr const char* BUNDLE_FILE = "bundle.json";

bool EndsWith(const std::string& text, std::string_view suffix) {
    // The text must be longer than the suffix, so a match always leaves a name: ".txt" by itself
    // does not match.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
    // The unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

nlohmann::json ReadJson(const fs::path& path) {
    auto text = Engine::File::ReadAllText(path.string());
    if (!text) throw PackError("cannot read " + path.string());
    // Parsing runs with exceptions off, so bad JSON comes back as a discarded value and is
    // reported with its path.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded()) throw PackError(path.string() + " is not valid JSON");
    return json;
}

// dump() without an indent writes no extra whitespace, and the library keeps object keys sorted.
// Reformatting a source or reordering its keys therefore leaves the packed bytes unchanged.
std::string Canonical(const nlohmann::json& json) { return json.dump(); }

struct SourceEntry {
    std::string name;
    Engine::AssetKind kind;
    fs::path path;
};

// What a file of a bundle folder becomes: its entry name and kind.
SourceEntry Classify(const fs::path& path) {
    const std::string file = path.filename().string();
    struct Rule {
        std::string_view suffix;
        Engine::AssetKind kind;
    };
    static constexpr Rule rules[] = {
        {".prefab.json", Engine::AssetKind::Template}, {".scene.json", Engine::AssetKind::Scene},
        {".table.json", Engine::AssetKind::DataTable}, {".txt", Engine::AssetKind::Text},
        {".bytes", Engine::AssetKind::Bytes},          {".wav", Engine::AssetKind::AudioClip},
        {".ogg", Engine::AssetKind::AudioClip},        {".flac", Engine::AssetKind::AudioClip},
    };
    // The first matching rule wins and its suffix is cut off: "door.prefab.json" becomes the
    // template "door". A file without a rule, such as "notes.json", keeps its whole name and is
    // packed as bytes. The comparison is case-sensitive, so "a.TXT" is packed as bytes too.
    for (const auto& rule : rules)
        if (EndsWith(file, rule.suffix)) return {file.substr(0, file.size() - rule.suffix.size()), rule.kind, path};
    return {file, Engine::AssetKind::Bytes, path};
}

// The stored form of a source file: JSON kinds are checked and written canonically.
std::vector<std::uint8_t> EntryBytes(const SourceEntry& entry) {
    std::string text;
    try {
        switch (entry.kind) {
            case Engine::AssetKind::Template:
                // Going through ObjectData and back checks the structure and stores the type's own
                // form of it, not the text of the source.
                text = Canonical(Engine::ObjectData::FromJson(ReadJson(entry.path)).ToJson());
                break;
            case Engine::AssetKind::Scene:
                text = Canonical(Engine::SceneData::FromJson(ReadJson(entry.path)).ToJson());
                break;
            case Engine::AssetKind::DataTable: {
                auto json = ReadJson(entry.path);
                // "type" is required; "fields" may be absent but has to be an object when it is
                // there.
                if (!json.is_object() || !json.contains("type") || !json["type"].is_string() ||
                    (json.contains("fields") && !json["fields"].is_object()))
                    throw PackError("a table needs a \"type\" name and a \"fields\" object");
                // Unknown members are refused rather than ignored, so a misspelt "feilds" stops
                // the packing and does not quietly lose its data.
                for (auto it = json.begin(); it != json.end(); ++it)
                    if (it.key() != "type" && it.key() != "fields")
                        throw PackError("unknown member \"" + it.key() + "\"");
                text = Canonical(json);
                break;
            }
            default: {
                auto bytes = Engine::File::ReadAllBytes(entry.path.string());
                if (!bytes) throw PackError("cannot read the file");
                // Raw kinds return here with their bytes untouched; only the JSON kinds reach the
                // text conversion at the end.
                return *bytes;
            }
        }
    } catch (const Engine::TemplateError& e) {
        // Both handlers put the source path in front, because the messages thrown above do not all
        // say which file is meant.
        throw PackError(entry.path.string() + ": " + e.what());
    } catch (const PackError& e) {
        throw PackError(entry.path.string() + ": " + e.what());
    }
    return {text.begin(), text.end()};
}

// A scanned folder. The dependencies are the direct ones, in lower case and in the order
// bundle.json lists them; the entries are sorted by name.
struct SourceBundle {
    std::string name;
    fs::path folder;
    std::vector<std::string> dependencies;
    std::vector<SourceEntry> entries;
};

SourceBundle ScanBundle(const fs::path& folder) {
    SourceBundle bundle;
    bundle.name = Lower(folder.filename().string());
    bundle.folder = folder;
    if (!Engine::BundleFormat::IsValidName(bundle.name))
        throw PackError("invalid bundle folder name " + folder.string());
    // The map does two jobs: it finds two files that give the same asset name, and it puts the
    // entries in name order, since a directory iterator promises no order.
    std::map<std::string, SourceEntry> byName;
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string file = item.path().filename().string();
        if (file.starts_with(".")) continue;
        if (item.is_directory()) throw PackError(item.path().string() + ": bundles hold files only, not folders");
        // This file configures the bundle and is not packed as an asset.
        if (file == BUNDLE_FILE) {
            auto json = ReadJson(item.path());
            if (!json.is_object()) throw PackError(item.path().string() + " must be a JSON object");
            if (auto deps = json.find("dependencies"); deps != json.end()) {
                if (!deps->is_array()) throw PackError(item.path().string() + ": \"dependencies\" must be a list");
                for (const auto& d : *deps) {
                    if (!d.is_string()) throw PackError(item.path().string() + ": a dependency must be a bundle name");
                    // Put in lower case like the folder names, so that "UI" in the list finds the
                    // bundle "ui".
                    bundle.dependencies.push_back(Lower(d.get<std::string>()));
                }
            }
            continue;
        }
        auto entry = Classify(item.path());
        if (!Engine::BundleFormat::IsValidName(entry.name))
            throw PackError(item.path().string() + ": invalid asset name");
        // Because suffixes are cut off, "hit.wav" and "hit.ogg" both give "hit". emplace then
        // keeps the first, and its path goes into the message.
        auto [it, added] = byName.emplace(entry.name, entry);
        if (!added)
            throw PackError(folder.string() + ": " + it->second.path.filename().string() + " and " + file +
                            " both give the asset \"" + entry.name + "\"");
    }
    for (auto& [name, entry] : byName) bundle.entries.push_back(std::move(entry));
    return bundle;
}

// All dependencies of `name`, deepest first, each once; a cycle or an unknown bundle is an error.
void Collect(const std::string& name, const std::map<std::string, SourceBundle>& bundles, std::vector<std::string>& out,
             std::set<std::string>& visiting) {
    // If a needs b and b needs c, the call for a first descends to c and then appends c and b on
    // the way back, giving [c, b]. The starting bundle itself is not in the result.
    auto it = bundles.find(name);
    if (it == bundles.end()) throw PackError("unknown bundle \"" + name + "\" named as a dependency");
    // visiting holds just the path from the starting bundle down to here, and the name is removed
    // again on the way out. Two bundles sharing a dependency are therefore no cycle, while meeting
    // a name that is still on the path is one.
    if (!visiting.insert(name).second) throw PackError("the bundle dependencies form a cycle through \"" + name + "\"");
    for (const auto& dependency : it->second.dependencies) {
        Collect(dependency, bundles, out, visiting);
        if (std::find(out.begin(), out.end(), dependency) == out.end()) out.push_back(dependency);
    }
    visiting.erase(name);
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (!Engine::File::WriteAtomic(path.string(), bytes, 0644, &error)) throw PackError(error);
}

}  // namespace

std::vector<PackedBundle> Pack(const PackOptions& options) {
    if (!Engine::BundleFormat::IsValidName(options.platform)) throw PackError("invalid platform name");
    const fs::path content(options.contentFolder);
    if (!fs::is_directory(content)) throw PackError(options.contentFolder + " is not a folder");

    std::map<std::string, SourceBundle> bundles;
    std::vector<fs::path> folders;
    for (const auto& item : fs::directory_iterator(content))
        if (item.is_directory() && !item.path().filename().string().starts_with(".")) folders.push_back(item.path());
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        auto bundle = ScanBundle(folder);
        // The manifest bundle is written under the platform's name into the same folder, so a
        // content bundle of that name would collide with it.
        if (Lower(bundle.name) == Lower(options.platform))
            throw PackError("a content folder may not be named after the platform (" + options.platform + ")");
        // Copied first, because the bundle is moved from in the next statement.
        const std::string name = bundle.name;
        if (!bundles.emplace(name, std::move(bundle)).second)
            throw PackError("two content folders give the bundle \"" + name + "\"");
    }

    std::vector<Engine::AssetBundleManifest::Record> manifest;
    // Running this for each bundle also brings up unknown names and cycles anywhere in the content
    // before any output exists.
    for (const auto& [name, bundle] : bundles) {
        std::vector<std::string> all;
        std::set<std::string> visiting;
        Collect(name, bundles, all, visiting);
        manifest.push_back({name, bundle.dependencies, all});
    }

    // Every JSON source is checked before anything is written, so bad content leaves an earlier
    // output folder as it was.
    for (const auto& [name, bundle] : bundles)
        for (const auto& entry : bundle.entries)
            if (entry.kind == Engine::AssetKind::Template || entry.kind == Engine::AssetKind::Scene ||
                entry.kind == Engine::AssetKind::DataTable)
                (void)EntryBytes(entry);

    const fs::path out = fs::path(options.outFolder) / options.platform;
    if (!Engine::File::CreateFolder(out.string())) throw PackError("cannot create " + out.string());

    std::vector<PackedBundle> packed;
    // One more than the content bundles, for the manifest, so progress ends at count of count.
    const int count = static_cast<int>(bundles.size()) + 1;
    int index = 0;
    // The code and size are taken from the very bytes handed to the write, and the order of the
    // calls becomes the order of the list.
    auto emit = [&](const std::string& name, const std::vector<std::uint8_t>& file) {
        WriteFile(out / name, file);
        packed.push_back({name, Engine::Sha256Hex(file), file.size()});
    };
    for (const auto& [name, bundle] : bundles) {
        if (options.progress) options.progress(++index, count, name);
        Engine::BundleWriter writer(name);
        for (const auto& entry : bundle.entries)
            writer.Add(entry.name, entry.kind, EntryBytes(entry), options.compress);
        emit(name, writer.Finish(options.compressionLevel));
    }
    if (options.progress) options.progress(++index, count, options.platform);
    Engine::BundleWriter manifestWriter(options.platform);
    manifestWriter.Add(std::string(Engine::BundleFormat::MANIFEST_NAME), Engine::AssetKind::Manifest,
                       Canonical(Engine::AssetBundleManifest::ToJson(manifest)), options.compress);
    emit(options.platform, manifestWriter.Finish(options.compressionLevel));

    nlohmann::json list = nlohmann::json::array();
    // The size goes in as text, not as a number; Verify rejects an entry whose size is not a
    // string.
    for (const auto& bundle : packed)
        list.push_back({{"code", bundle.code}, {"name", bundle.name}, {"size", std::to_string(bundle.size)}});
    const std::string info = nlohmann::json{{"value", list}}.dump(2) + "\n";
    // Written last, so a failure on the way does not leave a new list naming files that were never
    // written.
    WriteFile(out / (options.infoName + ".json"), std::vector<std::uint8_t>(info.begin(), info.end()));
    return packed;
}

// An empty result means that each listed file matched. An unreadable or malformed list ends the
// check at once with a single problem; after that, a bad entry does not keep the following ones
// from being checked. Files that the list does not name are not looked at.
std::vector<VerifyProblem> Verify(const std::string& folder, const std::string& infoName) {
    std::vector<VerifyProblem> problems;
    const fs::path base(folder);
    const fs::path infoPath = base / (infoName + ".json");
    nlohmann::json info;
    try {
        info = ReadJson(infoPath);
    } catch (const PackError& e) {
        return {{infoName, e.what()}};
    }
    if (!info.is_object() || !info.contains("value") || !info["value"].is_array())
        return {{infoName, "the asset-info file has no \"value\" list"}};
    for (const auto& item : info["value"]) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("code") ||
            !item["code"].is_string() || !item.contains("size") || !item["size"].is_string()) {
            problems.push_back({infoName, "an entry lacks \"code\", \"name\" or \"size\" texts"});
            continue;
        }
        const auto name = item["name"].get<std::string>();
        // Checked before the name is joined to the folder and used as a path.
        if (!Engine::BundleFormat::IsValidName(name)) {
            problems.push_back({name, "not a plain file name"});
            continue;
        }
        const auto path = (base / name).string();
        if (!fs::is_regular_file(path)) {
            problems.push_back({name, "missing"});
            continue;
        }
        const auto size = std::to_string(fs::file_size(path));
        // No continue here: a truncated file is reported for its size and then for its content
        // code as well.
        if (size != item["size"].get<std::string>())
            problems.push_back({name, "size " + size + " differs from the listed " + item["size"].get<std::string>()});
        const auto code = Engine::Sha256HexOfFile(path);
        // A file that cannot be hashed gives no code and is treated as differing. Either way its
        // entries are not read.
        if (!code || *code != item["code"].get<std::string>()) {
            problems.push_back({name, "content code differs from the listed one"});
            continue;
        }
        try {
            auto reader = Engine::BundleReader::OpenFile(path);
            // The data is discarded; reading each entry serves to bring up errors in the bundle,
            // which arrive as exceptions and become a problem of this file.
            for (const auto& entry : reader->entries()) (void)reader->Read(entry);
        } catch (const std::exception& e) {
            problems.push_back({name, e.what()});
        }
    }
    return problems;
}

}  // namespace BundleTool
