#include "Platform/Resources.h"

namespace Engine {

std::map<std::string, Resources::Entry, std::less<>>& Resources::Table() {
    static std::map<std::string, Entry, std::less<>> table;
    return table;
}

void Resources::Put(std::string path, Entry entry) { Table().insert_or_assign(std::move(path), std::move(entry)); }

const Resources::Entry* Resources::Find(std::string_view path) {
    auto& table = Table();
    auto it = table.find(path);
    return it == table.end() ? nullptr : &it->second;
}

void Resources::AddText(std::string path, std::string text) {
    Put(std::move(path),
        Entry{typeid(std::string), nullptr, nullptr, std::vector<std::uint8_t>(text.begin(), text.end())});
}

void Resources::AddBytes(std::string path, std::vector<std::uint8_t> bytes) {
    Put(std::move(path), Entry{typeid(std::vector<std::uint8_t>), nullptr, nullptr, std::move(bytes)});
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
    auto* entry = Find(path);
    if (!entry || !entry->bytes) return std::nullopt;
    return std::string(entry->bytes->begin(), entry->bytes->end());
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view path) {
    auto* entry = Find(path);
    if (!entry || !entry->bytes) return std::nullopt;
    return entry->bytes;
}

bool Resources::Contains(std::string_view path) { return Find(path) != nullptr; }

bool Resources::Remove(std::string_view path) {
    auto& table = Table();
    auto it = table.find(path);
    if (it == table.end()) return false;
    table.erase(it);
    return true;
}

void Resources::Clear() { Table().clear(); }

}  // namespace Engine
