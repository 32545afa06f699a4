#pragma once
// File: whole-file reads and the one way the framework writes a file. A write goes to a
// temporary file in the target's folder, is flushed to disk and renamed over the target, so a
// crash, a full disk or a failed write leaves the old content in place and no reader ever sees a
// half-written file. Errors are returned, never thrown. Safe to call from any thread for
// different targets; two writers of one target race only on which complete content wins.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::File {

/// Whole content of a file, or nullopt when it cannot be read (missing, a folder, no access).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadAllBytes(const std::string& path);
[[nodiscard]] std::optional<std::string> ReadAllText(const std::string& path);

/// Replaces `path` with `bytes` atomically. `mode` is the new file's permission bits (0600 for
/// secrets). Missing parent folders are not created. On failure returns false, sets `error` (when
/// given) to a readable reason and leaves the old file untouched; the temporary file is removed.
bool WriteAtomic(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode = 0644,
                 std::string* error = nullptr);
bool WriteAtomic(const std::string& path, std::string_view text, unsigned mode = 0644, std::string* error = nullptr);

/// Flushes a folder's entries (renames, new and removed files in it) to disk.
bool SyncFolder(const std::string& path);

[[nodiscard]] bool Exists(const std::string& path);
/// Removes a file; true when it is gone afterwards (also when it never existed).
bool Delete(const std::string& path);

/// Creates `path` and missing parents; `mode` applies to the folders it creates. An existing
/// folder keeps its mode unless `enforceMode` is set (then it is changed to `mode`).
bool CreateFolder(const std::string& path, unsigned mode = 0755, bool enforceMode = false);

}  // namespace Engine::File
