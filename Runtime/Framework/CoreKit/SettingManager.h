#pragma once
// SettingManager: the framework's settings (an engine data object stored as the built-in resource
// "SettingManager") and the rules that turn file and asset names into paths. The resource table
// owns the object; Instance() finds it on first use and keeps a handle to it.
#include <stdexcept>
#include <cstdint>
#include <string>
#include <string_view>

#include <corvane/framework/BaseKit/AssetPlatform.h>
#include <corvane/platform/DataObject.h>

namespace Corvane {

/// Thrown by every path rule while the settings resource is missing.
class MissingSettingsError : public std::runtime_error {
public:
    MissingSettingsError() : std::runtime_error("the settings resource \"SettingManager\" is missing") {}
};

class SettingManager : public Engine::DataObject {
public:
    /// Name of the built-in resource that holds the settings.
    static constexpr std::string_view RESOURCE_NAME = "SettingManager";
    /// Where the build tooling stores the settings resource (not read at run time).
    static constexpr std::string_view assetSavePath = "Packages/com.maplewick.core/Resources/SettingManager.asset";

    AssetPlatform platform = AssetPlatform::StandaloneWindows;
    std::string assetInfo = "AssetBundleInfo";
    std::string buildPath = "AssetBundles";              // build tooling only
    std::string assetPath = "Assets/Template";           // build tooling only
    std::string editorPath = "Assets/Editor/Resources";  // build tooling only
    std::string remotePath = "https://localhost:8000/AssetBundles";
    bool remoteLoad = false;
    bool remoteBuild = false;  // build tooling only
    /// CA certificate (PEM file) trusted for the remote server, for a private server with its own
    /// CA; empty: the system's CA list. Certificates are checked either way.
    std::string remoteCaFile;
    /// Limits of the resource update: what a broken or hostile server can cost the client. A
    /// bundle's listed size must be below maxBundleBytes and bounds its body; the asset info is at
    /// most maxInfoBytes with at most maxInfoEntries entries; a transfer with no byte for
    /// stallSeconds, or under lowSpeedBytesPerSecond on average over lowSpeedSeconds, fails.
    std::uint64_t maxBundleBytes = std::uint64_t{2} << 30;
    std::uint64_t maxInfoBytes = std::uint64_t{4} << 20;
    std::uint64_t maxInfoEntries = 100000;
    int stallSeconds = 30;
    std::uint64_t lowSpeedBytesPerSecond = 1024;
    int lowSpeedSeconds = 60;

    SettingManager() { SetName(std::string(RESOURCE_NAME)); }

    /// The settings resource, loaded at first use and cached; null while the resource is missing.
    static SettingManager* Instance();

    static std::string clientInfoName();
    static std::string remoteInfoName();
    static std::string clientInfoPath();
    static std::string remoteInfoPath();
    static std::string streamingInfoPath();
    static std::string GetPersistentPath(std::string_view fileName);
    static std::string GetStreamingPath(std::string_view fileName);
    static std::string GetRemoteFilePath(std::string_view fileName);
    static std::string GetPlatform(std::string_view fileName);
    static std::string GetUIPath(std::string_view assetName);
    static std::string GetAudioPath(std::string_view assetName);
    static std::string GetScenePath(std::string_view assetName);
    static std::string GetTablePath(std::string_view assetName);

    /// The platform's path combination: `b` alone when it is rooted or `a` is empty; otherwise
    /// `a`, a "/" unless `a` already ends with a directory separator, then `b`.
    static std::string Join(std::string_view a, std::string_view b);
    /// Whether `name` (a file name from outside, e.g. an asset-info entry) stays inside the folder
    /// it is joined to: not empty, not rooted, no "." or ".." segment, no backslash or NUL.
    static bool IsContainedFileName(std::string_view name);

    /// Reads the fields from a JSON object (members named as the fields; "platform" as its number
    /// or its name). Unknown members are ignored; a member of the wrong kind is an error.
    void FromJson(std::string_view json);
    [[nodiscard]] std::string ToJson() const;

private:
    static SettingManager& Require();
};

}  // namespace Corvane
