#pragma once
// Bundle: one entry of an asset-info file (a bundle's content code, file name and size, all as
// text), and the reader of the whole file, {"value": [{"code", "name", "size"}, ...]}. Members
// not listed are ignored; a missing member reads as empty text. The text comes from a server or
// the disk, so the reader checks every member's kind and throws on anything else.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace Corvane {

struct Bundle {
    std::string code;
    std::string name;
    std::string size;

    /// == and != compare `code` only (what the resource update compares); Equals compares all.
    friend bool operator==(const Bundle& a, const Bundle& b) { return a.code == b.code; }
    [[nodiscard]] bool Equals(const Bundle& other) const {
        return size == other.size && code == other.code && name == other.name;
    }
    [[nodiscard]] std::size_t GetHashCode() const;

    /// Whether `code` is a SHA-256 digest in lower-case hex (what our packer writes); such a code
    /// is checked against the downloaded bytes.
    [[nodiscard]] bool HasSha256Code() const;
    /// The SHA-256 of `bytes` in lower-case hex: the content code our packer gives a bundle file.
    [[nodiscard]] static std::string ContentCode(std::span<const std::uint8_t> bytes);

    /// The entries of an asset-info text, in file order. Throws nlohmann::json::exception on
    /// malformed JSON or members of the wrong kind, std::invalid_argument on a non-object.
    static std::vector<Bundle> ParseInfo(std::string_view text);
};

void to_json(nlohmann::json& json, const Bundle& bundle);
void from_json(const nlohmann::json& json, Bundle& bundle);

}  // namespace Corvane

template <>
struct std::hash<Corvane::Bundle> {
    std::size_t operator()(const Corvane::Bundle& bundle) const noexcept { return bundle.GetHashCode(); }
};
