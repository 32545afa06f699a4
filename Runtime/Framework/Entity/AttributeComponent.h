#pragma once
// AttributeComponent<T1, T2>: a component of a T1 entity holding a table of typed values keyed
// by the enumeration T2. An entry keeps the value type it was created with.
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/Entity/Variable.h>

namespace Corvane {

template <class T1, class T2>
class AttributeComponent : public Component<T1> {
    static_assert(std::is_enum_v<T2>, "attribute keys are an enumeration");

public:
    /// The value under `key`; a missing entry is created holding a default T. Throws
    /// std::logic_error when the entry holds another value type.
    template <class T>
    T Get(T2 key) {
        return Entry<T>(key).value;
    }

    /// Stores `value` under `key` (creating the entry). Throws std::logic_error when the entry
    /// holds another value type.
    template <class T>
    void Set(T2 key, T value) {
        Entry<T>(key).value = std::move(value);
    }

    [[nodiscard]] bool Contains(T2 key) const { return attributes.count(key) != 0; }

protected:
    void OnDestroy() override { attributes.clear(); }

    std::map<T2, std::unique_ptr<Interface::IVariable>> attributes;

private:
    template <class T>
    Variable<T>& Entry(T2 key) {
        auto& slot = attributes[key];
        if (!slot) slot = std::make_unique<Variable<T>>();
        auto* typed = dynamic_cast<Variable<T>*>(slot.get());
        if (!typed) throw std::logic_error("attribute read or written with another value type");
        return *typed;
    }
};

}  // namespace Corvane
