/*
 * Stores built-in resources in one process-wide map from path to entry. An entry holds either an
 * object or a byte buffer; text is kept as bytes, so LoadText and LoadBytes can each read what the
 * other's Add function stored.
 */
#include <corvane/platform/Resources.h>

#include <corvane/platform/Application.h>

namespace Engine {

namespace {

// Entry is private to BuiltinResources, so the map type cannot be named here and Table passes it
// in.
template <class Table>
struct ResourceState {
    Table table;
};

}  // namespace

std::map<std::string, BuiltinResources::Entry, std::less<>>& BuiltinResources::Table() {
    using Map = std::map<std::string, Entry, std::less<>>;
    return detail::ProcessState<ResourceState<Map>>(detail::ProcessSlot::Resources).table;
}

void BuiltinResources::Put(std::string path, Entry entry) {
    // Replacing an entry drops the table's hold on the old object, so pointers from an earlier
    // Load must not be kept across it.
    Table().insert_or_assign(std::move(path), std::move(entry));
}

const BuiltinResources::Entry* BuiltinResources::Find(std::string_view path) {
    auto& table = Table();
    auto it = table.find(path);
    return it == table.end() ? nullptr : &it->second;
}

void BuiltinResources::AddText(std::string path, std::string text) {
    Put(std::move(path),
        Entry{typeid(std::string), nullptr, nullptr, std::vector<std::uint8_t>(text.begin(), text.end())});
}

void BuiltinResources::AddBytes(std::string path, std::vector<std::uint8_t> bytes) {
    Put(std::move(path), Entry{typeid(std::vector<std::uint8_t>), nullptr, nullptr, std::move(bytes)});
}

std::optional<std::string> BuiltinResources::LoadText(std::string_view path) {
    auto* entry = Find(path);
    // Object entries carry no bytes and give nullopt, whereas stored empty text gives an empty
    // string.
    if (!entry || !entry->bytes) return std::nullopt;
    return std::string(entry->bytes->begin(), entry->bytes->end());
}

std::optional<std::vector<std::uint8_t>> BuiltinResources::LoadBytes(std::string_view path) {
    auto* entry = Find(path);
    if (!entry || !entry->bytes) return std::nullopt;
    return entry->bytes;
}

bool BuiltinResources::Contains(std::string_view path) { return Find(path) != nullptr; }

bool BuiltinResources::Remove(std::string_view path) {
    auto& table = Table();
    auto it = table.find(path);
    if (it == table.end()) return false;
    table.erase(it);
    return true;
}

void BuiltinResources::Clear() { Table().clear(); }

}  // namespace Engine
