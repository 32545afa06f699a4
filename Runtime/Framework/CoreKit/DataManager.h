#pragma once
// DataManager: finds every table type of the game's code by reflection, loads its asset from the
// bundle datatable ("DataTable/" + the table type's simple name) and indexes the rows by the row
// type's key field (marked KeyAttribute): 32-bit integers, strings or enumeration values. Game
// code then asks for the row of type R with key K, or for all rows of R. The indexes point into
// the loaded table assets; they are filled once at boot and emptied by the disable step.
// Reached as GlobalManager::Data(); owned by the boot setup. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <corvane/framework/BaseKit/IData.h>
#include <corvane/framework/BaseKit/IDataTable.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Reflection/Assembly.h>
#include <corvane/platform/Task.h>

namespace Corvane::Core {

class DataManager : public Engine::DataObject {
public:
    /// Loads and indexes every table of the assembly "HotUpdate" (or, without one,
    /// "Assembly-CSharp"), one after the other.
    Engine::Task<void> LoadDataTable();
    /// The same over the tables of one assembly.
    Engine::Task<void> LoadDataTable(const Engine::Assembly* assembly);

    template <class T>
    [[nodiscard]] const T* Get(int key) const {
        return Find<T>(intData, key);
    }
    template <class T>
    [[nodiscard]] const T* Get(std::string_view key) const {
        return Find<T>(stringData, std::string(key));
    }
    template <class T>
    [[nodiscard]] const T* Get(const char* key) const {
        return Get<T>(std::string_view(key));
    }
    template <class T, class E>
    requires std::is_enum_v<E>
    [[nodiscard]] const T* Get(E key) const {
        return Find<T>(enumData, EnumKey{std::type_index(typeid(E)), static_cast<std::int64_t>(key)});
    }

    /// Every row of T in table order (integer, then enumeration, then string index); nullopt and
    /// a warning when T has no table.
    template <class T>
    [[nodiscard]] std::optional<std::vector<const T*>> GetTable() const {
        const std::type_index row(typeid(T));
        const std::vector<const Interface::IData*>* rows = nullptr;
        if (auto it = tables.find(row); it != tables.end()) rows = &it->second;
        if (!rows) {
            WarnNoTable(row);
            return std::nullopt;
        }
        std::vector<const T*> typed;
        for (const auto* r : *rows) typed.push_back(dynamic_cast<const T*>(r));
        return typed;
    }

    void OnEnable() {}
    /// Empties the three indexes.
    void OnDisable();

private:
    struct EnumKey {
        std::type_index type;
        std::int64_t value;
        friend bool operator<(const EnumKey& a, const EnumKey& b) {
            return a.type != b.type ? a.type < b.type : a.value < b.value;
        }
    };

    template <class T, class Index, class Key>
    static const T* Find(const Index& index, const Key& key) {
        auto table = index.find(std::type_index(typeid(T)));
        if (table == index.end()) return nullptr;
        auto row = table->second.find(key);
        return row == table->second.end() ? nullptr : dynamic_cast<const T*>(row->second);
    }
    static void WarnNoTable(std::type_index row);
    /// Loads and indexes one table; false when the whole load must stop (a row type without key).
    Engine::Task<bool> LoadTable(const Engine::Type* tableType);

    std::unordered_map<std::type_index, std::unordered_map<int, const Interface::IData*>> intData;
    std::unordered_map<std::type_index, std::map<EnumKey, const Interface::IData*>> enumData;
    std::unordered_map<std::type_index, std::unordered_map<std::string, const Interface::IData*>> stringData;
    // Rows of each indexed table in table order, for GetTable.
    std::unordered_map<std::type_index, std::vector<const Interface::IData*>> tables;
};

}  // namespace Corvane::Core
