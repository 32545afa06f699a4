/*
 * Parses an absolute URI entirely in the constructor: trim, check the scheme, then cut host and
 * port out of the authority. Each rejection goes through Fail, which throws, so a half-parsed Uri
 * never reaches a caller. Path, query and fragment stay in the whole text and are not split out.
 */
#include <corvane/net/wire/Uri.h>

#include <cctype>

#include <corvane/net/wire/Errors.h>

namespace Corvane::Net {
namespace {

bool IsSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v'; }
bool IsAlpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

[[noreturn]] void Fail(const char* what) { throw UriFormatException(std::string("Invalid URI: ") + what); }

}  // namespace

Uri::Uri(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    if (text.empty()) Fail("The URI is empty.");
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    for (char ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) Fail("The format of the URI could not be determined.");

    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0]))
        Fail("The format of the URI could not be determined.");
    for (std::size_t i = 1; i < colon; ++i) {
        const char ch = text[i];
        if (!IsAlpha(ch) && !IsDigit(ch) && ch != '+' && ch != '-' && ch != '.')
            Fail("The format of the URI could not be determined.");
    }
    whole = std::string(text);
    for (std::size_t i = 0; i < colon; ++i)
        schemePart += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));

    std::string_view rest = text.substr(colon + 1);
    // Without "//" there is no authority: "mailto:a@b" keeps an empty host and port -1.
    if (rest.substr(0, 2) != "//") {
        if (rest.empty()) Fail("The format of the URI could not be determined.");
        return;
    }
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Cutting at the last '@' drops user info even when it contains one itself.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view portText;
    // Colons inside brackets belong to the host: "[::1]:80" gives host "[::1]" and port 80.
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) Fail("The hostname could not be parsed.");
        hostPart = std::string(authority.substr(0, close + 1));
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') Fail("The hostname could not be parsed.");
            portText = after.substr(1);
        }
    } else {
        // With no colon, npos as the length takes the whole authority as host.
        const auto portColon = authority.rfind(':');
        hostPart = std::string(authority.substr(0, portColon));
        if (portColon != std::string_view::npos) portText = authority.substr(portColon + 1);
    }
    for (char ch : hostPart)
        if (IsSpace(ch) || ch == '<' || ch == '>' || ch == '"' || ch == '\\' || ch == '^' || ch == '`' || ch == '{' ||
            ch == '|' || ch == '}')
            Fail("The hostname could not be parsed.");
    if (hostPart.empty() && schemePart != "file") Fail("The hostname could not be parsed.");
    // "host:" counts as having no explicit port and leaves -1.
    if (!portText.empty()) {
        // Five digits reach at most 99999, so the sum below cannot overflow; "000080" is refused
        // too.
        if (portText.size() > 5) Fail("Invalid port specified.");
        int port = 0;
        for (char ch : portText) {
            if (!IsDigit(ch)) Fail("Invalid port specified.");
            port = port * 10 + (ch - '0');
        }
        if (port > 65535) Fail("Invalid port specified.");
        portNumber = port;
    }
}

}  // namespace Corvane::Net
