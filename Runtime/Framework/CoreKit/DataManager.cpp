/*
 * Turns table assets into lookups from row type and key to row. For each table type of an
 * assembly, LoadTable awaits the asset, derives the row type from the table's name, picks an index
 * by the type of the key field and lets BuildIndex fill it. The members are written only after
 * every row of a table has been read, so a bad row leaves no half-filled index behind. An
 * exception costs one table and is logged, while a row type without a key field ends the load.
 * Once OnDisable has run, the same row types can be indexed again.
 */
#include <corvane/framework/CoreKit/DataManager.h>

#include <stdexcept>
#include <type_traits>

#include <corvane/framework/CoreKit/AssetManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Demangle.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane::Core {
namespace {

constexpr std::string_view TABLE_SUFFIX = "Table";

// Adds (key, row) for every row; the first row of a key keeps it, a repeat is reported. Returns
// the rows that made it into the index, in table order.
template <class Map, class ReadKey, class KeyText>
std::vector<const Interface::IData*> BuildIndex(Map& index, const Interface::IDataTable& table,
                                                const std::string& tableName, ReadKey readKey, KeyText keyText) {
    // With keys 5, 7, 5 the list ends up holding the first two rows and the third causes one
    // warning, so the list and the index keep the same size. Null rows are skipped without a
    // message.
    std::vector<const Interface::IData*> rows;
    for (int i = 0; i < table.Count(); ++i) {
        const Interface::IData* row = table.GetData(i);
        if (!row) continue;
        auto key = readKey(*row);
        if (index.emplace(key, row).second) {
            rows.push_back(row);
        } else {
            Engine::Log::Warning(Orange(tableName) + " 键值重复。 键值：" + Red(keyText(key)));
        }
    }
    return rows;
}

}  // namespace

Engine::Task<void> DataManager::LoadDataTable() {
    const Engine::Assembly* assembly = Engine::Reflection::GetAssembly("HotUpdate");
    if (!assembly) assembly = Engine::Reflection::GetAssembly("Assembly-CSharp");
    co_await LoadDataTable(assembly);
}

Engine::Task<void> DataManager::LoadDataTable(const Engine::Assembly* assembly) {
    if (!assembly) co_return;
    // Each table is awaited before the next starts. A false result skips the remaining types, but
    // the tables indexed so far stay usable.
    for (const Engine::Type* tableType : Engine::Reflection::GetTypes<Interface::IDataTable>(assembly))
        if (!co_await LoadTable(tableType)) co_return;
}

Engine::Task<bool> DataManager::LoadTable(const Engine::Type* tableType) {
    const std::string tableName = tableType->Name();
    try {
        // Exceptions thrown from here on are caught at the end of this function, so a missing
        // manager or asset becomes a warning and the next table still gets its turn.
        auto* assets = GlobalManager::Asset();
        if (!assets) throw std::runtime_error("the asset manager is not available");
        const std::string path = SettingManager::GetTablePath(tableName);
        Engine::DataObject* object = co_await assets->Load<Engine::DataObject>(path);
        if (!object) throw std::runtime_error("no table asset at " + path);
        const auto* table = dynamic_cast<const Interface::IDataTable*>(object);
        if (!table) throw std::runtime_error("the asset at " + path + " is not a data table");

        const std::string& fullName = tableType->FullName();
        if (!std::string_view(fullName).ends_with(TABLE_SUFFIX))
            throw std::runtime_error(fullName + " is not named after a row type followed by \"Table\"");
        // "ItemTable" has 9 characters; dropping the 5 of the suffix leaves "Item", which is then
        // looked up in the table type's own assembly.
        const std::string rowName = fullName.substr(0, fullName.size() - TABLE_SUFFIX.size());
        const Engine::Type* rowType = tableType->GetAssembly()->GetType(rowName);
        if (!rowType) throw std::runtime_error("no row type " + rowName + " for " + fullName);

        const Engine::FieldInfo* key = Engine::Reflection::GetField<Engine::KeyAttribute>(rowType);
        // The one case that returns false and thereby stops the caller's loop; the failures that
        // throw return true.
        if (!key) {
            Engine::Log::Warning(Red(rowType->Name()) + " 缺少主键。");
            co_return false;
        }
        const std::type_index row = rowType->Index();
        // Must come before the index is built: emplace would keep the old index while the
        // assignment to tables would replace the row list, and Get and GetTable would then
        // disagree.
        if (intData.contains(row) || enumData.contains(row) || stringData.contains(row))
            throw std::runtime_error("the row type " + rowType->FullName() + " is already indexed");

        auto refOf = [](const Interface::IData& r) { return Engine::Ref(r); };
        // The asset may hold another table type (a stale bundle): its rows lack the key field.
        auto keyOf = [&]<class K>(const Interface::IData& r, std::type_identity<K>) -> const K& {
            const K* value = key->Get<K>(refOf(r));
            if (!value) throw std::runtime_error("a row of the " + tableName + " asset is not a " + rowName);
            return *value;
        };
        if (key->IsEnum()) {
            std::map<EnumKey, const Interface::IData*> index;
            const std::type_index enumType = key->FieldType();
            auto rows = BuildIndex(
                index, *table, tableName,
                [&](const Interface::IData& r) {
                    // The enumeration type is part of the key, so a lookup with another
                    // enumeration finds nothing even when the numbers are equal.
                    return EnumKey{enumType, key->GetIntegral(refOf(r)).value_or(0)};
                },
                [](const EnumKey& k) { return std::to_string(k.value); });
            enumData.emplace(row, std::move(index));
            tables[row] = std::move(rows);
        } else if (key->FieldType() == typeid(int)) {
            // If keyOf throws halfway through the rows, this local index is discarded and the
            // members stay untouched.
            std::unordered_map<int, const Interface::IData*> index;
            auto rows = BuildIndex(
                index, *table, tableName,
                [&](const Interface::IData& r) { return keyOf(r, std::type_identity<int>{}); },
                [](int k) { return std::to_string(k); });
            intData.emplace(row, std::move(index));
            tables[row] = std::move(rows);
        } else if (key->FieldType() == typeid(std::string)) {
            std::unordered_map<std::string, const Interface::IData*> index;
            auto rows = BuildIndex(
                index, *table, tableName,
                [&](const Interface::IData& r) { return keyOf(r, std::type_identity<std::string>{}); },
                [](const std::string& k) { return k; });
            stringData.emplace(row, std::move(index));
            tables[row] = std::move(rows);
        }
        // Any other key type: the table is not indexed.
    } catch (...) {
        Engine::Log::Warning("加载 " + Red(tableName) + " 数据失败\n" +
                             Engine::Log::ExceptionText(std::current_exception()));
    }
    co_return true;
}

void DataManager::WarnNoTable(std::type_index row) {
    const Engine::Type* type = Engine::Reflection::FindType(row);
    std::string name = type ? type->Name() : Engine::Demangle(row.name());
    // "Game::Item" is logged as "Item"; a name without "::" stays whole.
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    Engine::Log::Warning("获取 " + Red(name) + " 失败！");
}

void DataManager::OnDisable() {
    // Drops only the pointers, since the rows belong to the table assets. Afterwards Get returns
    // null and GetTable warns and returns nullopt.
    intData.clear();
    enumData.clear();
    stringData.clear();
    tables.clear();
}

}  // namespace Corvane::Core
