#include <corvane/framework/CoreKit/SettingManager.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include <corvane/platform/Application.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Resources.h>

namespace Corvane {
namespace {

// The cached settings object; a handle, so a resource table reset (tests) is noticed.
Engine::Handle<SettingManager> cached;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Drive letters count on every platform, with or without a separator after the colon: "C:x" is
// rooted, "1:x" is not.
bool IsRooted(std::string_view path) {
    if (path.empty()) return false;
    if (IsSeparator(path.front())) return true;
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

// A missing resource is not remembered: the handle stays null, so the next call tries the load
// again.
SettingManager* SettingManager::Instance() {
    if (auto* live = cached.get()) return live;
    auto* loaded = Engine::BuiltinResources::Load<SettingManager>(RESOURCE_NAME);
    cached = loaded;
    return loaded;
}

SettingManager& SettingManager::Require() {
    auto* settings = Instance();
    if (!settings) throw MissingSettingsError();
    return *settings;
}

std::string SettingManager::Join(std::string_view a, std::string_view b) {
    if (IsRooted(b) || a.empty()) return std::string(b);
    std::string joined(a);
    // `a` is not empty here, so back() is valid. "a" and "a/" both give "a/b" with "b", and an
    // empty `b` leaves "a/".
    if (!IsSeparator(joined.back())) joined += '/';
    joined += b;
    return joined;
}

bool SettingManager::IsContainedFileName(std::string_view name) {
    if (name.empty() || IsRooted(name)) return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound is <= so that a trailing slash is caught: for "a/" the second round starts at 2,
    // equal to the size, finds an empty segment and refuses the name. For "a/b" the last round
    // ends at 3, start becomes 4 and the loop stops.
    while (start <= name.size()) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string SettingManager::clientInfoName() { return Require().assetInfo + ".json"; }
// Differs from the client's name so that both files can lie in the persistent folder: with
// assetInfo "X" they are "X.json" and "X_TMP.json". The update compares the two before it
// overwrites the client's.
std::string SettingManager::remoteInfoName() { return Require().assetInfo + "_TMP.json"; }
std::string SettingManager::clientInfoPath() { return GetPersistentPath(clientInfoName()); }
std::string SettingManager::remoteInfoPath() { return GetPersistentPath(remoteInfoName()); }
std::string SettingManager::streamingInfoPath() { return GetStreamingPath(clientInfoName()); }

std::string SettingManager::GetPersistentPath(std::string_view fileName) {
    // Called only for its exception: no field is used, but the path is refused while the settings
    // are missing.
    Require();
    return Join(Engine::Application::persistentFolder(), fileName);
}

std::string SettingManager::GetStreamingPath(std::string_view fileName) {
    return Join(Engine::Application::streamingFolder(), GetPlatform(fileName));
}

std::string SettingManager::GetRemoteFilePath(std::string_view fileName) {
    return Join(Require().remotePath, GetPlatform(fileName));
}

std::string SettingManager::GetPlatform(std::string_view fileName) {
    // A rooted fileName drops the platform folder here and then the base folder in the caller's
    // Join as well.
    return Join(AssetPlatformName(Require().platform), fileName);
}

// These four are plain prefixes that need no settings, so they work while the resource is missing;
// "Main" as a scene gives "Scenes/Main".
std::string SettingManager::GetUIPath(std::string_view assetName) { return "Prefabs/" + std::string(assetName); }
std::string SettingManager::GetAudioPath(std::string_view assetName) { return "Audios/" + std::string(assetName); }
std::string SettingManager::GetScenePath(std::string_view assetName) { return "Scenes/" + std::string(assetName); }
std::string SettingManager::GetTablePath(std::string_view assetName) { return "DataTable/" + std::string(assetName); }

void SettingManager::FromJson(std::string_view text) {
    const auto json = nlohmann::json::parse(text);
    if (!json.is_object()) throw std::invalid_argument("settings: a JSON object is expected");
    SettingManager read = SettingManager();  // fill a copy first so a bad member changes nothing
    read.platform = platform;
    read.assetInfo = assetInfo;
    read.buildPath = buildPath;
    read.assetPath = assetPath;
    read.editorPath = editorPath;
    read.remotePath = remotePath;
    read.remoteLoad = remoteLoad;
    read.remoteBuild = remoteBuild;
    read.remoteCaFile = remoteCaFile;
    read.maxBundleBytes = maxBundleBytes;
    read.maxInfoBytes = maxInfoBytes;
    read.maxInfoEntries = maxInfoEntries;
    read.stallSeconds = stallSeconds;
    read.lowSpeedBytesPerSecond = lowSpeedBytesPerSecond;
    read.lowSpeedSeconds = lowSpeedSeconds;
    if (auto it = json.find("platform"); it != json.end()) {
        if (it->is_string()) {
            auto parsed = ParseAssetPlatform(it->get<std::string>());
            if (!parsed) throw std::invalid_argument("settings: unknown platform " + it->get<std::string>());
            read.platform = *parsed;
        } else {
            // Checked before narrowing to the 8-bit enum, so that 261 is not taken for 5.
            if (!it->is_number_integer())
                throw std::invalid_argument("settings: platform must be a name or a whole number");
            const auto value = it->get<std::int64_t>();
            if (value < 0 || value > 255 || AssetPlatformName(static_cast<AssetPlatform>(value)).empty())
                throw std::invalid_argument("settings: unknown platform " + std::to_string(value));
            read.platform = static_cast<AssetPlatform>(value);
        }
    }
    auto text_ = [&](const char* key, std::string& field) {
        if (auto it = json.find(key); it != json.end()) field = it->get<std::string>();
    };
    auto flag = [&](const char* key, bool& field) {
        if (auto it = json.find(key); it != json.end()) field = it->get<bool>();
    };
    text_("assetInfo", read.assetInfo);
    text_("buildPath", read.buildPath);
    text_("assetPath", read.assetPath);
    text_("editorPath", read.editorPath);
    text_("remotePath", read.remotePath);
    flag("remoteLoad", read.remoteLoad);
    flag("remoteBuild", read.remoteBuild);
    text_("remoteCaFile", read.remoteCaFile);
    auto count = [&](const char* key, auto& field) {
        auto it = json.find(key);
        if (it == json.end()) return;
        if (!it->is_number_unsigned() && !(it->is_number_integer() && it->template get<std::int64_t>() >= 0))
            throw std::invalid_argument(std::string("settings: ") + key + " must be a whole number, 0 or more");
        const auto value = it->template get<std::uint64_t>();
        using Field = std::remove_reference_t<decltype(field)>;
        if (value > static_cast<std::uint64_t>(std::numeric_limits<Field>::max()))
            throw std::invalid_argument(std::string("settings: ") + key + " is too large");
        field = static_cast<Field>(value);
    };
    count("maxBundleBytes", read.maxBundleBytes);
    count("maxInfoBytes", read.maxInfoBytes);
    count("maxInfoEntries", read.maxInfoEntries);
    count("stallSeconds", read.stallSeconds);
    count("lowSpeedBytesPerSecond", read.lowSpeedBytesPerSecond);
    count("lowSpeedSeconds", read.lowSpeedSeconds);
    platform = read.platform;
    assetInfo = std::move(read.assetInfo);
    buildPath = std::move(read.buildPath);
    assetPath = std::move(read.assetPath);
    editorPath = std::move(read.editorPath);
    remotePath = std::move(read.remotePath);
    remoteLoad = read.remoteLoad;
    remoteBuild = read.remoteBuild;
    remoteCaFile = std::move(read.remoteCaFile);
    maxBundleBytes = read.maxBundleBytes;
    maxInfoBytes = read.maxInfoBytes;
    maxInfoEntries = read.maxInfoEntries;
    stallSeconds = read.stallSeconds;
    lowSpeedBytesPerSecond = read.lowSpeedBytesPerSecond;
    lowSpeedSeconds = read.lowSpeedSeconds;
}

std::string SettingManager::ToJson() const {
    nlohmann::json json{{"platform", static_cast<int>(platform)},
                        {"assetInfo", assetInfo},
                        {"buildPath", buildPath},
                        {"assetPath", assetPath},
                        {"editorPath", editorPath},
                        {"remotePath", remotePath},
                        {"remoteLoad", remoteLoad},
                        {"remoteBuild", remoteBuild},
                        {"remoteCaFile", remoteCaFile},
                        {"maxBundleBytes", maxBundleBytes},
                        {"maxInfoBytes", maxInfoBytes},
                        {"maxInfoEntries", maxInfoEntries},
                        {"stallSeconds", stallSeconds},
                        {"lowSpeedBytesPerSecond", lowSpeedBytesPerSecond},
                        {"lowSpeedSeconds", lowSpeedSeconds}};
    return json.dump();
}

}  // namespace Corvane
