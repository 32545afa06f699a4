// Where an installed program finds the data installed with it: <prefix>/share/corvane/<name>,
// reached from the program's own folder (<prefix>/bin), so an install still works once moved.
// Inside the build tree there is no such folder, and the programs keep their build-tree defaults.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <corvane/platform/Application.h>

namespace Corvane::Apps {

/// The installed data folder <name>, or "" when the program does not run from an install.
inline std::string InstalledData(const std::string& name) {
#ifdef CORVANE_BIN_TO_DATA
    std::error_code error;
    const auto folder = std::filesystem::path(Engine::Application::dataPath()) / CORVANE_BIN_TO_DATA / name;
    if (std::filesystem::is_directory(folder, error)) return folder.lexically_normal().string();
#endif
    (void)name;
    return {};
}

}  // namespace Corvane::Apps
