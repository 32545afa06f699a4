/*
 * Builds the colour markup around a text.
 */
#include <corvane/framework/Inject/Extensions.h>

#include <cstdio>

namespace Corvane {

std::string Color(std::string_view text, std::int64_t rgb) {
    char hex[16];
    // Keeps the low 32 bits, zero-padded to six digits: 0x00CCFF gives "00CCFF", -1 gives
    // "FFFFFFFF".
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(static_cast<std::uint32_t>(rgb)));
    std::string result;
    result.reserve(text.size() + 24);
    result.append("<color=#").append(hex).append(">").append(text).append("</color>");
    return result;
}

}  // namespace Corvane
