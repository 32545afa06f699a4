#pragma once
// IDataTable: a data table seen without its row type, as the data manager indexes it.
#include <corvane/framework/BaseKit/IData.h>
#include <corvane/platform/Reflection/Bases.h>

namespace Corvane::Interface {

class IDataTable {
public:
    using ReflectedBases = Engine::Bases<IDataTable>;
    virtual ~IDataTable() = default;

    [[nodiscard]] virtual int Count() const = 0;
    /// Appends a copy of `row`; throws std::bad_cast when it is not of the table's row type.
    virtual void AddData(const IData& row) = 0;
    /// The row at `index`, or null outside the table.
    [[nodiscard]] virtual const IData* GetData(int index) const = 0;
};

}  // namespace Corvane::Interface
