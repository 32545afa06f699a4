// Feeds arbitrary bytes to the bundle reader as a bundle file and takes everything out of it
// the way the engine does: every entry read, checked and decompressed, every asset turned into
// its object (templates instantiated, scenes built), then the bundle unloaded. The first byte
// picks the mode: 0 uses the rest as is; 1 first repairs the header's size and checksums and
// every entry's checksum, so the fuzzer reaches decompression and the kind-specific decoding
// instead of stopping at a checksum mismatch.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/BundleFormat.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/Bundle/Checksum.h>
#include <corvane/platform/Bundle/SceneTemplate.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneGraph.h>

namespace FuzzBundle {

// A reflected data object, so table entries naming it reach the field-by-field reading.
class Settings : public Engine::DataObject {
public:
    static void Reflect(Engine::TypeBuilder<Settings>& type) {
        type.Field("level", &Settings::level).Field("title", &Settings::title).Field("weights", &Settings::weights);
    }
    int level = 0;
    std::string title;
    std::vector<float> weights;
};

}  // namespace FuzzBundle

ENGINE_TYPE("FuzzBundle", FuzzBundle::Settings);

namespace {

std::uint64_t Get(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(b[at + i]) << (8 * i);
    return v;
}
void Set(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Makes the header and the checksums agree with the bytes, where the layout allows.
void Repair(std::vector<std::uint8_t>& b) {
    constexpr std::size_t H = Engine::BundleFormat::HEADER_SIZE;
    if (b.size() < H) return;
    Set(b, 32, b.size());
    const std::uint64_t indexSize = Get(b, 16, 8);
    if (indexSize > b.size() - H) return;
    const std::size_t end = H + static_cast<std::size_t>(indexSize);
    std::size_t at = H;
    auto have = [&](std::size_t n) { return n <= end - at; };
    if (!have(2)) return;
    at += 2 + Get(b, at, 2);
    for (std::uint64_t i = 0, count = Get(b, 12, 4); i < count && at <= end; ++i) {
        if (!have(2)) break;
        const std::size_t nameLength = Get(b, at, 2);
        at += 2;
        if (!have(nameLength + 2 + 32)) break;
        at += nameLength + 2;
        const std::uint64_t offset = Get(b, at, 8);
        const std::uint64_t stored = Get(b, at + 8, 8);
        if (offset <= b.size() && stored <= b.size() - offset)
            Set(b, at + 24, Engine::Checksum::Of(std::span(b.data() + offset, static_cast<std::size_t>(stored))));
        at += 32;
    }
    if (end <= b.size()) Set(b, 24, Engine::Checksum::Of(std::span(b.data() + H, end - H)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) Repair(bytes);

    // The reader alone, with a small entry limit so no input makes it allocate much.
    try {
        auto reader = Engine::BundleReader::OpenMemory(bytes, Engine::BundleLimits{1 << 20});
        for (const auto& entry : reader->entries()) {
            try {
                (void)reader->Read(entry);
            } catch (const Engine::BundleError&) {
            }
        }
    } catch (const Engine::BundleError&) {
        return 0;
    }

    // The engine's view: every asset as an object, templates instantiated, scenes built.
    auto* bundle = Engine::AssetBundle::LoadFromMemory(bytes);
    if (!bundle) return 0;
    for (const auto& entry : bundle->reader()->entries()) {
        if (entry.size > (1u << 20)) continue;
        if (entry.kind == Engine::AssetKind::Scene) {
            Engine::SceneGraph::LoadScene(entry.name, Engine::SceneLoadMode::Additive);
            continue;
        }
        if (auto* tree = dynamic_cast<Engine::SceneTemplate*>(bundle->LoadAsset(entry.name))) {
            try {
                Engine::Object::Destroy(tree->Instantiate());
            } catch (const std::exception&) {
            }
        }
    }
    bundle->Unload(true);
    Engine::SceneGraph::Reset();
    Engine::Object::FlushDestroyed();
    return 0;
}
