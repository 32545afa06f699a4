#pragma once
// Variable<T>: one value in a serialisable box. Its JSON form is an object with the single
// member "value" (what the JSON store writes for a plain value and the resource update reads).
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include <corvane/framework/Entity/IVariable.h>

namespace Corvane {

template <class T>
class Variable final : public Interface::IVariable {
    static_assert(std::is_default_constructible_v<T>, "Variable<T> needs a default-constructible T");

public:
    Variable() = default;
    explicit Variable(T value) : value(std::move(value)) {}

    T value{};
};

/// {"value": ...}
template <class T>
void to_json(nlohmann::json& json, const Variable<T>& variable) {
    json = nlohmann::json{{"value", variable.value}};
}

/// Reads "value"; an object without it leaves the default. Throws nlohmann::json::exception when
/// the text is not an object or "value" has another form.
template <class T>
void from_json(const nlohmann::json& json, Variable<T>& variable) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "a Variable must be a JSON object", &json);
    if (auto it = json.find("value"); it != json.end()) it->get_to(variable.value);
}

}  // namespace Corvane
