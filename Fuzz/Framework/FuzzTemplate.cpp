// Feeds arbitrary text as a scene-object template (and as a scene and a data table) and builds
// it through the reflection registry, the way content from a bundle is instantiated: bad JSON,
// a bad tree, unknown types or fields and values of the wrong form must all fail cleanly and
// leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <corvane/framework/BaseKit/DataTable.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Bundle/ObjectData.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Scene.h>
#include <corvane/platform/SceneGraph.h>

namespace FuzzTemplate {

enum class Mode { Off, On };

class Probe : public Corvane::Entity {
public:
    static void Reflect(Engine::TypeBuilder<Probe>& type) {
        type.Field("count", &Probe::count)
            .Field("ratio", &Probe::ratio)
            .Field("label", &Probe::label)
            .Field("flags", &Probe::flags)
            .Field("on", &Probe::on)
            .Field("mode", &Probe::mode);
    }
    int count = 0;
    float ratio = 0;
    std::string label;
    std::vector<int> flags;
    bool on = false;
    Mode mode = Mode::Off;
};

struct Row : Corvane::Interface::IData {
    static void Reflect(Engine::TypeBuilder<Row>& type) {
        type.Field("id", &Row::id, Engine::KeyAttribute()).Field("name", &Row::name);
    }
    int id = 0;
    std::string name;
};
class RowTable : public Corvane::DataTable<Row> {};

}  // namespace FuzzTemplate

ENGINE_TYPE("FuzzTemplate", FuzzTemplate::Probe, Corvane::Entity);
ENGINE_TYPE("FuzzTemplate", FuzzTemplate::Row);
ENGINE_TYPE("FuzzTemplate", FuzzTemplate::RowTable);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        return true;
    }();
    (void)ready;
    const auto json = nlohmann::json::parse(data, data + size, nullptr, false);
    if (json.is_discarded()) return 0;
    try {
        const auto tree = Engine::ObjectData::FromJson(json);
        (void)Engine::ObjectData::FromJson(tree.ToJson());  // the canonical form reads back
        Engine::Object::Destroy(tree.Instantiate());
    } catch (const Engine::TemplateError&) {
    }
    try {
        Engine::SceneData::FromJson(json).Instantiate(*Engine::SceneGraph::GetActiveScene());
    } catch (const Engine::TemplateError&) {
    }
    try {
        FuzzTemplate::RowTable table;
        Engine::Reflection::FromJson(Engine::Ref(table), json);
    } catch (const std::exception&) {
    }
    Engine::SceneGraph::Reset();
    Engine::Object::FlushDestroyed();
    return 0;
}
