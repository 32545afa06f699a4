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

    [[nodiscard]] const std::string& ToString() const { return whole; }
    [[nodiscard]] const std::string& scheme() const { return schemePart; }
    [[nodiscard]] const std::string& host() const { return hostPart; }
    /// The explicit port, or -1.
    [[nodiscard]] int port() const { return portNumber; }

    friend bool operator==(const Uri& x, const Uri& y) { return x.whole == y.whole; }

private:
    std::string whole;
    std::string schemePart;
    std::string hostPart;
    int portNumber = -1;
};

}  // namespace Corvane::Net
