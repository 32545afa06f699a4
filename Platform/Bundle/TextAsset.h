#pragma once
// TextAsset: a text or bytes entry taken out of a bundle (texts, code libraries, any file the
// packer stored as bytes). Shared: loading it again from the same bundle gives the same object.
// Owned by the data-object store.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/platform/DataObject.h>

namespace Engine {

class TextAsset final : public DataObject {
public:
    TextAsset(std::string name, std::vector<std::uint8_t> content) : content(std::move(content)) {
        SetName(std::move(name));
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return content; }
    [[nodiscard]] std::string_view text() const {
        return {reinterpret_cast<const char*>(content.data()), content.size()};
    }

private:
    std::vector<std::uint8_t> content;
};

}  // namespace Engine
