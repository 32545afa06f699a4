#include <corvane/platform/IO/KeyStore.h>

#include <filesystem>

#include <corvane/platform/Application.h>
#include <corvane/platform/IO/File.h>

namespace Engine {
namespace {

bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '/' || c == '\\') return false;
    return true;
}

// Whether `inner` is `outer` or lies below it (after resolving what exists of both).
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::error_code ec;
    const auto a = std::filesystem::weakly_canonical(inner, ec);
    const auto b = std::filesystem::weakly_canonical(outer, ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

std::optional<std::string> RecordPath(std::string_view name, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!IsPlainName(name)) return fail("invalid key-store record name");
    const std::string folder = KeyStore::Folder();
    if (IsWithin(folder, Application::persistentFolder()))
        return fail("the private folder " + folder + " lies inside the persistent data folder");
    return folder + "/" + std::string(name) + ".key";
}

}  // namespace

std::string KeyStore::Folder() { return Application::privateFolder() + "/keys"; }

std::optional<std::vector<std::uint8_t>> KeyStore::Read(std::string_view name) {
    auto path = RecordPath(name, nullptr);
    if (!path) return std::nullopt;
    return File::ReadAllBytes(*path);
}

bool KeyStore::Write(std::string_view name, std::span<const std::uint8_t> bytes, std::string* error) {
    auto path = RecordPath(name, error);
    if (!path) return false;
    // The parent of "keys" may be shared with other settings; "keys" itself is ours and is kept
    // at 0700 even when someone widened it.
    if (!File::CreateFolder(Application::privateFolder(), 0700) || !File::CreateFolder(Folder(), 0700, true)) {
        if (error) *error = "cannot create " + Folder();
        return false;
    }
    return File::WriteAtomic(*path, bytes, 0600, error);
}

}  // namespace Engine
