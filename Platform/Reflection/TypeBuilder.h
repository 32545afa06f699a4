#pragma once
// TypeBuilder<T>: the few readable lines with which a class describes its fields and methods.
// A class gives itself a static `Reflect(Engine::TypeBuilder<Self>&)` (a member, so it reaches
// private fields), and one ENGINE_TYPE line in its .cpp registers it:
//
//     static void Reflect(Engine::TypeBuilder<LoginPanel>& type) {
//         type.Field("closeButton", &LoginPanel::closeButton, Engine::InjectAttribute())
//             .Field("title", &LoginPanel::title, Engine::InjectAttribute("Title"), Engine::MemberAccess::Private)
//             .Method("CloseButton", &LoginPanel::CloseButton)
//             .Attribute(SomeClassMark());
//     }
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <corvane/platform/Reflection/Type.h>

namespace Engine {

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(Type& type) : type(type) {}

    /// Registers a data member. `marks` are Attribute objects (copied) and at most one
    /// MemberAccess (default Public).
    template <class C, class F, class... Marks>
    TypeBuilder& Field(std::string name, F C::*member, Marks&&... marks) {
        static_assert(std::is_base_of_v<C, T>, "the member must belong to this class");
        auto field = FieldInfo::Make<T, F>(std::move(name), static_cast<F T::*>(member), &type);
        (AddMark(*field, std::forward<Marks>(marks)), ...);
        type.fields.push_back(std::move(field));
        return *this;
    }

    /// Registers a member function under `name`, callable by name with boxed arguments.
    template <class C, class R, class... A>
    TypeBuilder& Method(std::string name, R (C::*method)(A...)) {
        static_assert(std::is_base_of_v<C, T>, "the method must belong to this class");
        type.methods.push_back(
            MethodInfo::Make<T, R, A...>(std::move(name), static_cast<R (T::*)(A...)>(method), &type));
        return *this;
    }

    /// Adds a class-level mark (for example the component type an inspector serves).
    template <class A>
    TypeBuilder& Attribute(A mark) {
        static_assert(std::is_base_of_v<Engine::Attribute, A>, "a class mark must derive from Engine::Attribute");
        type.attributes.push_back(std::make_shared<const A>(std::move(mark)));
        return *this;
    }

    Type& Get() { return type; }

private:
    template <class M>
    static void AddMark(FieldInfo& field, M&& mark) {
        using D = std::decay_t<M>;
        if constexpr (std::is_same_v<D, MemberAccess>) {
            field.SetAccess(mark);
        } else {
            static_assert(std::is_base_of_v<Engine::Attribute, D>, "a field mark must derive from Engine::Attribute");
            field.AddAttribute(std::make_shared<const D>(std::forward<M>(mark)));
        }
    }

    Type& type;
};

}  // namespace Engine
