#pragma once
// DataTable<T>: an engine data object holding the rows of one row type T, in stored order. A
// game declares one table type per row type, named after it with "Table" appended, and
// registers both:
//
//     struct ItemData : Corvane::Interface::IData { int id = 0; std::string name; ... Reflect ... };
//     class ItemDataTable : public Corvane::DataTable<ItemData> {};
//     ENGINE_TYPE("HotUpdate", Game::ItemData);
//     ENGINE_TYPE("HotUpdate", Game::ItemDataTable);
//
// The table's asset (JSON {"type": "Game.ItemDataTable", "fields": {"dataList": [...]}}) fills
// dataList. The rows belong to the table; the data manager's indexes point into it.
#include <deque>
#include <stdexcept>

#include <corvane/framework/BaseKit/IDataTable.h>
#include <corvane/platform/DataObject.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Corvane {

template <class T>
class DataTable : public Engine::DataObject, public Interface::IDataTable {
    static_assert(std::is_base_of_v<Interface::IData, T>, "a table's rows must be IData");

public:
    using ReflectedBases = Engine::Bases<Engine::DataObject, Engine::Object, Interface::IDataTable>;
    /// Registers dataList on the concrete table type.
    template <class Self>
    static void Reflect(Engine::TypeBuilder<Self>& type) {
        type.Field("dataList", &DataTable::dataList);
    }

    void AddData(T row) { dataList.push_back(std::move(row)); }
    /// The row at `index`, or null outside the table (serves the untyped view too).
    [[nodiscard]] const T* GetData(int index) const override {
        if (index < 0 || static_cast<std::size_t>(index) >= dataList.size()) return nullptr;
        return &dataList[static_cast<std::size_t>(index)];
    }

    // A deque: adding rows never moves the ones the data manager's indexes point at.
    std::deque<T> dataList;

private:
    [[nodiscard]] int Count() const override { return static_cast<int>(dataList.size()); }
    void AddData(const Interface::IData& row) override { dataList.push_back(dynamic_cast<const T&>(row)); }
};

}  // namespace Corvane
