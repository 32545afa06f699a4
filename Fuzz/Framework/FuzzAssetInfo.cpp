// Hostile asset-info text (it comes from the server and from the disk): the reader either yields
// entries or throws one of its documented errors; the entries it yields survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include <corvane/framework/BaseKit/Bundle.h>
#include <corvane/framework/Entity/Variables.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Corvane::Bundle> bundles;
    try {
        bundles = Corvane::Bundle::ParseInfo(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    } catch (const std::invalid_argument&) {
        return 0;
    }
    for (const auto& bundle : bundles) (void)bundle.HasSha256Code();
    const std::string again = nlohmann::json(Corvane::Variables<Corvane::Bundle>(bundles)).dump();
    const auto reread = Corvane::Bundle::ParseInfo(again);
    if (reread.size() != bundles.size()) std::abort();
    for (std::size_t i = 0; i < bundles.size(); ++i)
        if (!reread[i].Equals(bundles[i])) std::abort();
    return 0;
}
