#pragma once
// Uri: an absolute URI (scheme ":" rest), parsed just far enough to check its form and give
// scheme, host and port. ToString() gives the text it was parsed from, trimmed.
#include <cstdint>
#include <string>
#include <string_view>

namespace Corvane::Net {

class Uri {
public:
    /// Throws UriFormatException when `text` is not an absolute URI.
    explicit Uri(std::string_view text);

    [[nodiscard]] const std::string& ToString() const { return text_; }
    [[nodiscard]] const std::string& scheme() const { return scheme_; }
    [[nodiscard]] const std::string& host() const { return host_; }
    /// The explicit port, or -1.
    [[nodiscard]] int port() const { return port_; }

    friend bool operator==(const Uri& x, const Uri& y) { return x.text_ == y.text_; }

private:
    std::string text_;
    std::string scheme_;
    std::string host_;
    int port_ = -1;
};

}  // namespace Corvane::Net
