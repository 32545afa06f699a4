#pragma once
// Json: one record of the JSON store's key table: the AES key and initialisation vector of the
// last encryption of the data named `name`. A reset record (empty key and vector) makes the next
// decryption of that data fail until it is written again. JSON form: {"name", "key", "iv"} with
// the byte arrays as lists of numbers 0-255.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

struct Json {
    std::string name;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;

    Json() = default;
    /// A reset record.
    explicit Json(std::string name) : name(std::move(name)) {}
    Json(std::string name, std::vector<std::uint8_t> key, std::vector<std::uint8_t> iv)
        : name(std::move(name)), key(std::move(key)), iv(std::move(iv)) {}

    /// True when both key and vector are present.
    explicit operator bool() const { return !key.empty() && !iv.empty(); }
};

inline void to_json(nlohmann::json& json, const Json& record) {
    json = nlohmann::json{{"name", record.name}, {"key", record.key}, {"iv", record.iv}};
}
inline void from_json(const nlohmann::json& json, Json& record) {
    json.at("name").get_to(record.name);
    record.key = json.value("key", std::vector<std::uint8_t>{});
    record.iv = json.value("iv", std::vector<std::uint8_t>{});
}

}  // namespace Corvane
