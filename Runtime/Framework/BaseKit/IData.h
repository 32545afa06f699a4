#pragma once
// IData: a row type of a data table. Rows are plain reflected records; their JSON form (in table
// assets) is the registry's form of their fields, so a list of rows reads and writes as a JSON
// list of objects.
#include <type_traits>

#include <nlohmann/json.hpp>

#include <corvane/platform/Reflection/Bases.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace Corvane::Interface {

class IData {
public:
    /// Every row type is known to the reflection registry as a row type.
    using ReflectedBases = Engine::Bases<IData>;
    virtual ~IData() = default;
};

}  // namespace Corvane::Interface

namespace nlohmann {

/// Rows convert to and from JSON through the reflection registry (the row type must be
/// registered); a member of the wrong form throws nlohmann::json::exception.
template <class T>
requires std::is_base_of_v<Corvane::Interface::IData, T>
struct adl_serializer<T, void> {
    static void to_json(json& out, const T& row) { out = Engine::Reflection::ToJson(Engine::Ref(row)); }
    static void from_json(const json& in, T& row) {
        if (!in.is_object()) throw json::type_error::create(302, "a table row must be a JSON object", &in);
        Engine::Reflection::FromJson(Engine::Ref(row), in);
    }
};

}  // namespace nlohmann
