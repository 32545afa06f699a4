#pragma once
// KeyStore: the protected key storage, private to the application and the user. Each named
// record is one file of mode 0600 in the folder "keys" (mode 0700) under
// Application::privateFolder(), written atomically. The store refuses to work when the private
// folder lies inside the persistent data folder, which downloads and saves share. Main thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class KeyStore {
public:
    /// The record `name`, or nullopt when there is none (or it cannot be read).
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>> Read(std::string_view name);
    /// Replaces the record `name`. False (with `error` set) when it cannot be written.
    static bool Write(std::string_view name, std::span<const std::uint8_t> bytes, std::string* error = nullptr);
    /// The folder the records live in.
    [[nodiscard]] static std::string Folder();
};

}  // namespace Engine
