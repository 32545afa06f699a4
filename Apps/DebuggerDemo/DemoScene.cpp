/*
 * Builds the demo's object tree and supplies the two behaviours that run over it. BuildScene
 * creates the objects and puts both behaviours on the one named "Game"; after that DemoTraffic
 * moves the player and writes the log, while DemoView draws a map of the scene through the GUI's
 * drawer list. The behaviours share no fields: both look objects up by name, so the names given in
 * BuildScene are what ties the parts together. A lookup that finds nothing skips that part of the
 * work.
 */
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <corvane/platform/Audio/AudioClip.h>
#include <corvane/platform/Audio/AudioListener.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/Components/BoxCollider.h>
#include <corvane/platform/Components/Camera.h>
#include <corvane/platform/Components/CapsuleCollider.h>
#include <corvane/platform/Components/CharacterController.h>
#include <corvane/platform/Components/Light.h>
#include <corvane/platform/Components/MeshCollider.h>
#include <corvane/platform/Components/MeshFilter.h>
#include <corvane/platform/Components/MeshRenderer.h>
#include <corvane/platform/Components/ParticleSystem.h>
#include <corvane/platform/Components/RigidBody.h>
#include <corvane/platform/Components/SkinnedMeshRenderer.h>
#include <corvane/platform/Components/SphereCollider.h>
#include <corvane/platform/Components/TextMesh.h>
#include <corvane/platform/Components/TimelineDirector.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/InputField.h>
#include <corvane/platform/UI/RectTransform.h>
#include <corvane/platform/UI/Slider.h>
#include <corvane/platform/UI/Text.h>

namespace DebuggerDemo {

/// Walks the player in a circle and writes a few log lines of each kind.
class DemoTraffic : public Engine::Behaviour {
public:
    // The string is the key under which BuildScene attaches the button's listener, so both places
    // must spell it alike; the compiler does not check that they match.
    static void Reflect(Engine::TypeBuilder<DemoTraffic>& type) {
        type.Method("OnStartClicked", &DemoTraffic::OnStartClicked);
    }
    void OnStartClicked() { Engine::Log::Info("开始按钮被点击 (start button clicked)"); }

protected:
    // Three fixed texts give the log one entry of each level at once; nothing is loaded or
    // connected here.
    void Start() override {
        Engine::Log::Info("演示场景已加载 (demo scene loaded)");
        Engine::Log::Warning("资源 \"Prefabs/Enemy\" 未找到，使用默认模型");
        Engine::Log::Error("连接服务器超时: 127.0.0.1:20974");
    }
    // The player moves on every frame, while the part after the countdown runs about twice a
    // second.
    void Update() override {
        auto* player = Engine::SceneObject::Find("Player");
        if (auto* controller = player ? player->GetComponent<Engine::CharacterController>() : nullptr) {
            const float t = Engine::Time::time();
            // The direction (cos t, sin t) has length 1, so each step is one unit per second times
            // the frame time. Unblocked, the steps add up to a circle of radius 1, closed after 2π
            // ≈ 6.28 s.
            controller->Move({std::cos(t) * Engine::Time::deltaTime(), 0.0f, std::sin(t) * Engine::Time::deltaTime()});
        }
        // Counts in unscaled time, so a changed time scale does not alter the pace of the log.
        nextLog -= Engine::Time::unscaledDeltaTime();
        if (nextLog > 0.0f) return;
        // Set afresh rather than increased by 0.5: a two-second frame gives one line, not four,
        // and the overshoot is dropped.
        nextLog = 0.5f;
        ++ticks;
        // The count was raised just before, so lines start at tick 1 and the warning takes the
        // place of the position line at 7, 14, 21 and so on.
        if (ticks % 7 == 0)
            Engine::Log::Warning(
                "帧时间偏高: " + std::to_string(static_cast<int>(Engine::Time::unscaledDeltaTime() * 1000)) + " ms");
        else
            Engine::Log::Info("tick " + std::to_string(ticks) +
                              ": 玩家位置 x=" + std::to_string(player ? player->transform()->position().x : 0.0f));
        // Comes on top of tick 12's ordinary line, about six seconds in, and does not repeat
        // because the test is for equality.
        if (ticks == 12) Engine::Log::Assertion("断言: 存档版本 = 3");
    }

private:
    // Seconds left until the next line; starting above zero keeps the first tick apart from the
    // lines Start writes.
    float nextLog = 0.5f;
    int ticks = 0;
};

/// Draws the scene from above behind the debugger (the stand-in engine renders no meshes): a
/// floor with a grid, each object at its place with its name, the camera and the UI's title.
class DemoView : public Engine::Behaviour {
protected:
    // Add and Remove must name the same object and method: the list refers to this behaviour, and
    // an entry left behind would still be called after it is disabled.
    void OnEnable() override { Engine::Gui::drawers().Add(Engine::Delegate<>(this, &DemoView::OnGui)); }
    void OnDisable() override { Engine::Gui::drawers().Remove(Engine::Delegate<>(this, &DemoView::OnGui)); }

private:
    void OnGui() {
        using Engine::Gui;
        using Engine::Vector2;
        const Engine::Vector2Int screen = Gui::screenSize();
        // A scale of zero or less falls back to 1, which keeps the divisions below from failing.
        const float ui = Gui::scale() > 0.0f ? Gui::scale() : 1.0f;
        // Turns pixels into GUI units: 1280x720 at scale 2 becomes 640x360. The area is then
        // 428x320 at (192, 20), leaving the left 30% free and a margin of 20 on the other sides.
        const float width = static_cast<float>(screen.x) / ui, height = static_cast<float>(screen.y) / ui;
        const Engine::Rect area(width * 0.3f, 20.0f, width * 0.7f - 20.0f, height - 40.0f);
        // The body captures locals by reference, so it relies on being run before OnGui returns.
        Gui::Window(5100, area, "场景 (Scene, from above)", [&] {
            const Engine::Rect floor(12.0f, 40.0f, area.width - 24.0f, area.height - 52.0f);
            Gui::DrawRect(floor, {0.12f, 0.15f, 0.19f, 1});
            // The shorter side decides, so grid cells stay square and the whole grid fits. With a
            // floor of 404x268 one world unit is 268 / 14 ≈ 19.1 GUI units.
            const float unit = std::min(floor.width, floor.height) / 14.0f;  // world -6 … 6 and a margin
            const Vector2 middle(floor.x + floor.width / 2, floor.y + floor.height / 2);
            // Maps world x to the right and world z upwards, ignoring height; z is subtracted
            // because GUI y grows downwards. Clamping at 6.5 keeps far objects in the margin: the
            // camera at z = -10 is drawn at -6.5, just below the grid.
            const auto at = [&](const Engine::Vector3& p) {
                return Vector2(middle.x + std::clamp(p.x, -6.5f, 6.5f) * unit,
                               middle.y - std::clamp(p.z, -6.5f, 6.5f) * unit);
            };
            // Both ends are included, giving 13 lines each way.
            for (int i = -6; i <= 6; ++i) {
                const float f = static_cast<float>(i);
                Gui::DrawLine(at({f, 0, -6}), at({f, 0, 6}), {0.2f, 0.25f, 0.3f, 1});
                Gui::DrawLine(at({-6, 0, f}), at({6, 0, f}), {0.2f, 0.25f, 0.3f, 1});
            }
            struct Shown {
                const char* name;
                Engine::Color color;
                bool square;
            };
            // Names must match those in BuildScene; an object that is missing is left off the map
            // without a message.
            static const Shown shown[] = {
                {"Player", {0.35f, 0.75f, 0.95f, 1}, false}, {"Crate", {0.75f, 0.55f, 0.30f, 1}, true},
                {"Ball", {0.95f, 0.40f, 0.40f, 1}, false},   {"Pillar", {0.70f, 0.70f, 0.75f, 1}, true},
                {"Sparks", {0.98f, 0.80f, 0.25f, 1}, false}, {"Sign", {0.55f, 0.85f, 0.45f, 1}, true},
            };
            for (const Shown& item : shown) {
                auto* object = Engine::SceneObject::Find(item.name);
                if (!object) continue;
                const Vector2 p = at(object->transform()->position());
                // Markers have one size, 0.7 of a world unit across, whatever the object's own
                // extent.
                const float r = unit * 0.35f;
                if (item.square) {
                    Gui::DrawRect(Engine::Rect(p.x - r, p.y - r, 2 * r, 2 * r), item.color);
                } else {
                    Gui::DrawCircle(p, r, item.color);
                }
                Gui::DrawText({p.x + r + 4.0f, p.y - 9.0f}, item.name, {0.9f, 0.9f, 0.9f, 1});
            }
            if (auto* camera = Engine::SceneObject::Find("Main Camera")) {
                const Vector2 p = at(camera->transform()->position());
                // The tip points up at a fixed size in GUI units; the camera's rotation is not
                // shown.
                Gui::DrawTriangle({p.x, p.y - 12.0f}, {p.x - 10.0f, p.y + 8.0f}, {p.x + 10.0f, p.y + 8.0f},
                                  {0.9f, 0.9f, 0.9f, 1});
                Gui::DrawText({p.x + 14.0f, p.y - 9.0f}, "Main Camera", {0.9f, 0.9f, 0.9f, 1});
            }
            // Read anew on each draw, so a text changed while the demo runs shows up on the map.
            if (auto* title = Engine::SceneObject::Find("Title"))
                if (auto* text = title->GetComponent<Engine::Text>())
                    Gui::DrawText({floor.x + 10.0f, floor.y + 8.0f}, text->text, {1, 1, 1, 1});
        });
    }
};

}  // namespace DebuggerDemo

// Ties the type to its base and to what Reflect declares; DemoView declares nothing to reflect and
// has no such line.
ENGINE_TYPE("DebuggerDemo", DebuggerDemo::DemoTraffic, Engine::Behaviour);

namespace DebuggerDemo {

// Hands nothing back: later code reaches the objects by name. A second call would add another set
// under the same names.
void BuildScene() {
    using namespace Engine;
    // A mesh here is just a name and a vertex count, without geometry.
    auto mesh = [](const char* name, int vertices) { return std::make_shared<const Mesh>(Mesh{name, vertices}); };

    auto* camera = SceneObject::Create("Main Camera");
    camera->tag = "MainCamera";
    camera->transform()->SetLocalPosition({0.0f, 1.0f, -10.0f});
    camera->AddComponent<Camera>();
    camera->AddComponent<AudioListener>();

    auto* light = SceneObject::Create("Directional Light");
    light->AddComponent<Light>()->type = LightType::Directional;

    auto* player = SceneObject::Create("Player");
    player->tag = "Player";
    player->AddComponent<CharacterController>();
    player->AddComponent<MeshFilter>()->mesh = mesh("Hero", 5230);
    auto* skin = player->AddComponent<SkinnedMeshRenderer>();
    // All three bones hang directly under the player as siblings, not as a chain from hips to
    // head.
    for (const char* bone : {"Hips", "Spine", "Head"})
        skin->bones.emplace_back(SceneObject::Create(bone, player->transform())->transform());
    auto* voice = player->AddComponent<AudioSource>();
    // Two seconds of silence at 8 kHz: the demo makes no noise, the source still plays and loops.
    voice->SetClip(AudioClip::Create("footsteps", {1, 8000, std::vector<std::int16_t>(16000), "wav"}));
    voice->loop = true;
    voice->Play();

    auto* crate = SceneObject::Create("Crate");
    crate->transform()->SetLocalPosition({2.0f, 0.5f, 0.0f});
    crate->AddComponent<MeshFilter>()->mesh = mesh("Cube", 24);
    crate->AddComponent<MeshRenderer>();
    crate->AddComponent<BoxCollider>();
    crate->AddComponent<RigidBody>();

    auto* ball = SceneObject::Create("Ball");
    ball->transform()->SetLocalPosition({-2.0f, 0.5f, 1.5f});
    ball->AddComponent<SphereCollider>();
    ball->AddComponent<RigidBody>()->velocity = {0.0f, 2.5f, 0.0f};
    auto* pillar = SceneObject::Create("Pillar");
    pillar->transform()->SetLocalPosition({-3.0f, 0.0f, -2.5f});
    pillar->AddComponent<CapsuleCollider>();
    pillar->AddComponent<MeshCollider>()->convex = true;

    auto* sparks = SceneObject::Create("Sparks");
    sparks->transform()->SetLocalPosition({1.0f, 0.0f, 3.5f});
    sparks->AddComponent<ParticleSystem>();
    auto* intro = SceneObject::Create("Intro Timeline");
    intro->AddComponent<TimelineDirector>()->Play();
    auto* sign = SceneObject::Create("Sign");
    sign->transform()->SetLocalPosition({3.5f, 0.0f, -3.0f});
    sign->AddComponent<TextMesh>()->text = "欢迎 Welcome";

    // UI objects are created with a RectTransform from the start, and the ones below are parented
    // to this canvas.
    auto* canvas = SceneObject::CreateWith<RectTransform>("Canvas");
    auto* title = SceneObject::CreateWith<RectTransform>("Title", canvas->transform());
    title->AddComponent<Text>()->text = "Corvane 调试器演示";
    auto* start = SceneObject::CreateWith<RectTransform>("StartButton", canvas->transform());
    start->AddComponent<Image>();
    // Kept in a variable because the listener can be attached only once DemoTraffic exists,
    // further down.
    auto* button = start->AddComponent<Button>();
    auto* volume = SceneObject::CreateWith<RectTransform>("Volume", canvas->transform());
    auto* slider = volume->AddComponent<Slider>();
    slider->SetValue(0.8f);
    auto* name = SceneObject::CreateWith<RectTransform>("PlayerName", canvas->transform());
    name->AddComponent<InputField>()->SetText("玩家一号");

    auto* traffic = SceneObject::Create("Game");
    auto* demo = traffic->AddComponent<DemoTraffic>();
    traffic->AddComponent<DemoView>();
    // Bound by name rather than by pointer to member: renaming the method means changing this
    // string and the one in Reflect.
    button->onClick.AddPersistentListener(demo, "OnStartClicked");

    // Carries no components; it is there to exercise the flag that keeps an object out of the
    // hierarchy.
    auto* hidden = SceneObject::Create("Hidden Helper");
    hidden->hideInHierarchy = true;
}

}  // namespace DebuggerDemo
