#pragma once
// Reflection: the process-wide registry of reflected types and the modules ("assemblies")
// that registered them. Modules register their types at load time (static initialisation of
// the program, or of a game library when it is opened); the registry keeps them for the run.
// Registration may happen on any thread (library loads); lookups are for the main thread.
//
// Registering a class, in the .cpp that defines it (so that it links whenever the class does):
//
//     ENGINE_TYPE("Assembly-CSharp", Game::LoginPanel, Corvane::UIPanel);
//
// The full name is the C++ qualified name with dots ("Game.LoginPanel"). The bases are optional:
// the first must be the nearest registered base class (inherited fields and methods are found
// through it), further ones are interfaces the type converts to (GetTypes, casts). Interfaces
// that a whole family of classes shares are better declared once on the family's base (see
// Bases.h): the framework's component and entity bases do so. Types stay registered for the
// whole run: a module that registered types is never unloaded.
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/platform/Reflection/Assembly.h>
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/ObjectRef.h>
#include <corvane/platform/Reflection/Type.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Engine {

namespace Detail {
template <class T>
concept HasReflect = requires(TypeBuilder<T>& builder) {
    T::Reflect(builder);
};
}  // namespace Detail

class Reflection {
public:
    /// Member-lookup flag sets of the platform: instance, respectively static, members of any
    /// visibility.
    static constexpr int Instance = 52;
    static constexpr int Static = 56;

    /// The first loaded assembly whose simple name equals `name`, or null.
    static const Assembly* GetAssembly(std::string_view name);
    /// Every assembly, in the order they were first registered.
    static std::vector<const Assembly*> GetAssemblies();

    /// All types of `assembly` assignable to T (abstract ones included), in the assembly's order.
    template <class T>
    static std::vector<const Type*> GetTypes(const Assembly* assembly) {
        std::vector<const Type*> result;
        if (!assembly) return result;
        for (const Type* type : assembly->GetTypes())
            if (type->IsAssignableTo<T>()) result.push_back(type);
        return result;
    }

    /// The first instance field of `type` (public or not; inherited private ones excluded)
    /// carrying an A mark, or null.
    template <class A>
    static const FieldInfo* GetField(const Type* type) {
        if (!type) return nullptr;
        for (const FieldInfo* field : type->GetFields())
            if (field->IsDefined<A>()) return field;
        return nullptr;
    }

    /// The registered type of T, or null.
    template <class T>
    static const Type* TypeOf() {
        return FindType(std::type_index(typeid(T)));
    }
    static const Type* FindType(std::type_index index);
    /// A type by full name in any assembly, or null.
    static const Type* FindType(std::string_view fullName);

    /// Registers T (once; later calls return the first record) in `assembly`. `cppName` is the
    /// qualified C++ name; "::" becomes ".". `Bases` are base classes of T: the first is its
    /// nearest registered base (whose fields and methods T inherits), the others further bases
    /// T converts to (interfaces); the bases its classes declare (Bases.h) are added. Runs
    /// T::Reflect when T has one.
    template <class T, class... Bases>
    static const Type& Register(std::string_view assembly, std::string_view cppName) {
        auto made = std::make_unique<Type>(std::type_index(typeid(T)), DottedName(cppName));
        Type& type = *made;
        if constexpr (sizeof...(Bases) > 0)
            type.baseIndex = std::type_index(typeid(std::tuple_element_t<0, std::tuple<Bases...>>));
        type.bases = Detail::BaseLinksOf<T, Bases...>();
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            type.factory = []() -> void* { return new T(); };
            type.deleter = [](void* p) { delete static_cast<T*>(p); };
        }
        if constexpr (Detail::HasReflect<T>) {
            TypeBuilder<T> builder(type);
            T::Reflect(builder);
        }
        return Add(assembly, std::move(made));
    }

    /// JSON object of every serialisable field of `obj` (own and inherited).
    static nlohmann::json ToJson(ObjectRef obj);
    /// Overwrites the fields named in `json`; fields absent from it keep their values. Throws
    /// std::invalid_argument for an unregistered object, nlohmann::json::exception on a bad form.
    static void FromJson(ObjectRef obj, const nlohmann::json& json);

    /// "A::B::C" → "A.B.C", without a leading "::" or spaces.
    static std::string DottedName(std::string_view cppName);

private:
    static const Type& Add(std::string_view assembly, std::unique_ptr<Type> type);
};

}  // namespace Engine

#define ENGINE_REFLECTION_CONCAT_(a, b) a##b
#define ENGINE_REFLECTION_CONCAT(a, b) ENGINE_REFLECTION_CONCAT_(a, b)

/// Registers `T` (qualified name) in `assembly` at load time; the optional third argument is
/// its base type.
#define ENGINE_TYPE(assembly, T, ...)                                                               \
    [[maybe_unused]] static const ::Engine::Type& ENGINE_REFLECTION_CONCAT(engineType_, __LINE__) = \
        ::Engine::Reflection::Register<T __VA_OPT__(, ) __VA_ARGS__>(assembly, #T)
