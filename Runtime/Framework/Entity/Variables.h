#pragma once
// Variables<T>: a list of values in a serialisable box; JSON form {"value": [...]}.
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/framework/Entity/IVariable.h>

namespace Corvane {

template <class T>
class Variables final : public Interface::IVariable {
    static_assert(std::is_default_constructible_v<T>, "Variables<T> needs a default-constructible T");

public:
    Variables() = default;
    explicit Variables(std::vector<T> value) : value(std::move(value)) {}

    std::vector<T> value;
};

template <class T>
void to_json(nlohmann::json& json, const Variables<T>& variables) {
    json = nlohmann::json{{"value", variables.value}};
}

/// Reads "value" (a JSON array); an object without it leaves the list empty. Throws
/// nlohmann::json::exception on another form.
template <class T>
void from_json(const nlohmann::json& json, Variables<T>& variables) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "a Variables must be a JSON object", &json);
    if (auto it = json.find("value"); it != json.end()) it->get_to(variables.value);
}

}  // namespace Corvane
