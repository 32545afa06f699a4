// The component inspectors and the field editors they share.
#include <gtest/gtest.h>

#include "DebuggerFixture.h"
#include <corvane/platform/Animation/Animator.h>
#include <corvane/platform/Audio/AudioSource.h>
#include <corvane/platform/Components/BoxCollider.h>
#include <corvane/platform/Components/Camera.h>
#include <corvane/platform/Components/ParticleSystem.h>
#include <corvane/platform/Components/TimelineDirector.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/RectTransform.h>
#include <corvane/platform/UI/Slider.h>

namespace {

using Corvane::DebugHelper;
using Corvane::DebugSetting;
using Engine::GuiRecord;
using Engine::GuiWidget;

/// A behaviour with a method a button can store as its click listener.
class ClickCounter : public Engine::Behaviour {
public:
    // The string is the key by which AddPersistentListener finds the method in the button test, so
    // the two spellings must agree.
    static void Reflect(Engine::TypeBuilder<ClickCounter>& type) { type.Method("Clicked", &ClickCounter::Clicked); }
    void Clicked() { ++clicks; }
    int clicks = 0;
};

// Puts one component on show in the Scene tab. Inspect returns the live component, so a test can
// edit through the recorded GUI and check the object, or change the object and check what is
// drawn.
class InspectorTest : public DebuggerTest {
protected:
    /// Creates `name` with a component T, and selects both in the Scene tab.
    template <class T>
    T* Inspect(const std::string& name) {
        auto* object = Engine::SceneObject::Create(name);
        // A new object already has its transform, so nothing is added for that type. Both arms of
        // the conditional are still compiled for T, which is why Add needs a compile-time branch
        // of its own.
        T* component = std::is_same_v<T, Engine::Transform> ? nullptr : Add<T>(object);
        Open(DebugHelper::Scene);
        // The object's transform has to be tapped before componentList is searched, because that
        // list belongs to the selected transform.
        for (std::size_t i = 0; i < debugger->transformList.size(); ++i)
            if (debugger->transformList[i].get() == object->transform()) debugger->TapTransform(static_cast<int>(i));
        // dynamic_cast also accepts classes derived from T; the typeid comparison narrows the
        // match to T itself. The cast comes first because it turns a null entry into false, while
        // typeid on a dereferenced null pointer throws.
        for (std::size_t i = 0; i < debugger->componentList.size(); ++i)
            if (dynamic_cast<T*>(debugger->componentList[i].get()) &&
                typeid(*debugger->componentList[i].get()) == typeid(T))
                debugger->TapComponent(static_cast<int>(i));
        // Draws again with the selection made above, so that the test finds the widgets of the
        // inspector.
        Pass();
        if constexpr (std::is_same_v<T, Engine::Transform>) return object->transform();
        return component;
    }
    template <class T>
    T* Add(Engine::SceneObject* object) {
        if constexpr (std::is_same_v<T, Engine::Transform>)
            return nullptr;
        else
            return object->AddComponent<T>();
    }
    /// The `n`-th text field after the label `label`.
    const GuiRecord* FieldAfter(const std::string& label, int n = 0) {
        // A missing label fails the test with a dump of what was drawn and yields null, which
        // callers have to expect.
        const GuiRecord* record = gui.Find(label);
        if (!record) ADD_FAILURE() << "no " << label << "\n" << gui.Dump();
        // Runs n + 1 times: n = 0 stops at the first text field, n = 1 at the second, which after
        // "Center: " is y. A null from Next ends the search early.
        for (int i = 0; i <= n && record; ++i) record = gui.Next(record, GuiWidget::TextField);
        return record;
    }
    // ASSERT_TRUE leaves this helper but not the calling test, which goes on with the failure
    // recorded. The pass lets the inspector run with the typed text before the caller looks at the
    // component.
    void TypeInto(const std::string& label, int n, const std::string& text) {
        ASSERT_TRUE(gui.Type(FieldAfter(label, n), text));
        Pass();
    }
};

TEST_F(InspectorTest, EveryServedComponentKindHasExactlyOneInspector) {
    const char* kinds[] = {
        "AudioListener",   "AudioSource",         "BoxCollider",  "Button",         "Camera",
        "CapsuleCollider", "CharacterController", "Image",        "InputField",     "Light",
        "MeshCollider",    "MeshFilter",          "MeshRenderer", "ParticleSystem", "TimelineDirector",
        "RigidBody",       "SkinnedMeshRenderer", "Slider",       "SphereCollider", "Text",
        "TextMesh"};
    for (const char* kind : kinds) {
        const Engine::Type* type = Engine::Reflection::FindType(std::string("Engine.") + kind);
        // Has to stop the test, since the next line dereferences `type`.
        ASSERT_NE(type, nullptr) << kind;
        EXPECT_EQ(debugger->types.count(type->Index()), 1u) << kind;
    }
    // The two transform kinds are checked by their C++ types directly, without going through a
    // reflected name.
    EXPECT_EQ(debugger->types.count(typeid(Engine::Transform)), 1u);
    EXPECT_EQ(debugger->types.count(typeid(Engine::RectTransform)), 1u);
}

TEST_F(InspectorTest, EditingAFieldChangesTheComponent) {
    auto* camera = Inspect<Engine::Camera>("Camera");
    EXPECT_TRUE(Has(" Enabled"));
    EXPECT_EQ(Get("60.00").kind, GuiWidget::TextField);
    TypeInto("Field Of View: ", 0, "75.5");
    EXPECT_FLOAT_EQ(camera->fieldOfView, 75.5f);
    // The pass inside TypeInto took the edit; this one draws the field from the new value, so 75.5
    // appears as "75.50".
    Pass();
    EXPECT_TRUE(Has("75.50"));

    // The enumeration editor: one toggle per value; tapping one selects it.
    ASSERT_TRUE(gui.Tap(gui.Find(" SolidColor")));
    Pass();
    EXPECT_EQ(camera->clearFlags, Engine::CameraClearFlags::SolidColor);
    // One pass handles the tap and the next draws the toggles from the changed value. Checking
    // `on` a pass earlier could see the old drawing.
    Pass();
    EXPECT_TRUE(Get(" SolidColor").on);
    EXPECT_FALSE(Get(" Skybox").on);

    // The slider on the same value.
    ASSERT_TRUE(gui.Slide(gui.Next(&Get("Field Of View: "), GuiWidget::Slider), 500.0f));
    Pass();
    EXPECT_FLOAT_EQ(camera->fieldOfView, 179.0f);

    // Disabled: the toggle switches the behaviour off and the fields go grey.
    ASSERT_TRUE(gui.Tap(gui.Find(" Enabled")));
    Pass();
    EXPECT_FALSE(camera->enabled());
    // The grey text shows up one pass after the toggle was handled.
    Pass();
    EXPECT_EQ(Get("Depth: ").contentColor, (Engine::Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(InspectorTest, AnUntouchedFloatIsWrittenBackExactly) {
    auto* camera = Inspect<Engine::Camera>("Camera");
    camera->depth = 0.123456f;
    Pass(3);
    // The field shows "0.12". If the inspector parsed its own text back in each pass, depth would
    // become 0.12, so the comparison is exact and comes after several passes.
    EXPECT_EQ(camera->depth, 0.123456f);
    EXPECT_TRUE(Has("0.12"));
}

TEST_F(InspectorTest, Vector3FieldTakesAllOrNothing) {
    auto* box = Inspect<Engine::BoxCollider>("Crate");
    box->center = {1.234f, 2.0f, 3.5f};
    Pass();
    // Text that does not parse leaves all three values as they were.
    TypeInto("Center: ", 1, "abc");
    // x must still be 1.234 here. A value of 1.23 would mean that the rejected y text had written
    // back the shown texts of its neighbours.
    EXPECT_EQ(box->center, (Engine::Vector3{1.234f, 2.0f, 3.5f}));
    // A valid number sets it, and the other two take the values of their two-decimal texts.
    TypeInto("Center: ", 1, "7");
    // x was drawn as "1.23" and is parsed back from that text once y is accepted, so 1.234 loses
    // its third decimal. z survives because "3.50" is exactly 3.5.
    EXPECT_FLOAT_EQ(box->center.x, 1.23f);
    EXPECT_FLOAT_EQ(box->center.y, 7.0f);
    EXPECT_FLOAT_EQ(box->center.z, 3.5f);
    // Not a number of any kind that would poison a position.
    TypeInto("Center: ", 2, "nan");
    EXPECT_FLOAT_EQ(box->center.z, 3.5f);
    // Spaces around a number are accepted.
    TypeInto("Size: ", 0, " 2.5 ");
    EXPECT_FLOAT_EQ(box->size.x, 2.5f);
}

TEST_F(InspectorTest, TransformNudgesPositionAndEditsRotationAndScale) {
    auto* t = Inspect<Engine::Transform>("Mover");
    // Ten passes with the button held move x by 1.0, which averages 0.1 per pass. The tolerance
    // covers the rounding of repeated float additions.
    ASSERT_TRUE(gui.Hold(gui.Find("x+"), 10));
    Pass(10);
    EXPECT_NEAR(t->localPosition().x, 1.0f, 1e-5f);
    Pass(3);  // released
    EXPECT_NEAR(t->localPosition().x, 1.0f, 1e-5f);
    EXPECT_TRUE(Has("ChildCount: 0"));

    TypeInto("Rotation:", 1, "45");
    // glm returns radians, while the inspector shows and takes degrees.
    const Engine::Vector3 euler = glm::degrees(glm::eulerAngles(t->localRotation()));
    EXPECT_NEAR(euler.y, 45.0f, 0.01f);
    Pass();
    EXPECT_TRUE(Has("45.00")) << gui.Dump();
    // Negative angles are shown in 0 … 360.
    TypeInto("Rotation:", 2, "-30");
    Pass();
    EXPECT_TRUE(Has("330.00")) << gui.Dump();
    TypeInto("Scale:", 2, "3");
    EXPECT_EQ(t->localScale(), (Engine::Vector3{1, 1, 3}));
}

TEST_F(InspectorTest, AudioSourceButtonsFollowThePlayState) {
    auto* source = Inspect<Engine::AudioSource>("Speaker");
    EXPECT_TRUE(Has("Clip: None"));
    // Ten minutes of silence, so that it plays on for the whole test.
    source->SetClip(Engine::AudioClip::Create("theme", {1, 100, std::vector<std::int16_t>(60000), "wav"}));
    // The clip has 60000 samples; at 100 per second they last 600 seconds.
    Pass();
    EXPECT_TRUE(Has("Clip: theme"));
    Tap("Play");
    EXPECT_TRUE(source->isPlaying());
    // Tap handles its click before it returns, as the check right after it shows. This pass then
    // redraws the buttons for the new play state, so that "Pause" can be found.
    Pass();
    Tap("Pause");
    EXPECT_TRUE(source->isPaused());
    Pass();
    Tap("Play");  // resumes from the pause
    EXPECT_TRUE(source->isPlaying());
    Tap("Stop");
    EXPECT_FALSE(source->isPlaying());
    Pass();
    // gui.Slide, unlike Tap, needs a Pass afterwards before the component has the new value.
    ASSERT_TRUE(gui.Slide(gui.Next(&Get("Volume: "), GuiWidget::Slider), 0.25f));
    Pass();
    EXPECT_FLOAT_EQ(source->volume(), 0.25f);
}

TEST_F(InspectorTest, ButtonInspectorListsStoredListenersAndRaisesTheClick) {
    auto* button = Inspect<Engine::Button>("Start");
    auto* counter = Engine::SceneObject::Create("Menu")->AddComponent<ClickCounter>();
    button->onClick.AddPersistentListener(counter, "Clicked");
    int codeClicks = 0;
    // A listener added in code is not part of the listed events: the count below stays at 1. The
    // click still reaches both listeners.
    button->onClick.AddListener([&codeClicks] { ++codeClicks; });
    Pass();
    EXPECT_TRUE(Has("Event Count: 1"));
    EXPECT_TRUE(Has("1: Menu / Clicked()"));
    Tap("OnClick");
    EXPECT_EQ(codeClicks, 1);
    EXPECT_EQ(counter->clicks, 1);
}

TEST_F(InspectorTest, ParticleSystemAndDirectorControls) {
    auto* particles = Inspect<Engine::ParticleSystem>("Sparks");
    // Stopped beforehand, so that isPlaying below can be true only through the tapped button.
    particles->Stop();
    Pass();
    Tap("Play");
    EXPECT_TRUE(particles->isPlaying());
    // At 10 per second the fifth particle is due after 0.5 s and the sixth after 0.6 s, so the run
    // has to end between the two.
    Pass(33);  // a little over half a second at 10 per second
    EXPECT_TRUE(Has("Particles: 5")) << gui.Dump();
    Tap("Pause");
    EXPECT_TRUE(particles->isPaused());
    Pass();
    Tap("Stop");
    Pass();
    EXPECT_TRUE(Has("Particles: 0"));

    // Inspecting a second object moves the selection, so "Play" and "Pause" now belong to the
    // director.
    auto* director = Inspect<Engine::TimelineDirector>("Intro");
    Tap("Pause");  // only acts while playing
    EXPECT_EQ(director->state(), Engine::PlayState::Stopped);
    Tap("Play");
    EXPECT_EQ(director->state(), Engine::PlayState::Playing);
    Tap("Pause");
    EXPECT_EQ(director->state(), Engine::PlayState::Paused);
    // The audio source's Play resumes from a pause; the director's leaves the paused state alone.
    Tap("Play");  // only acts when stopped
    EXPECT_EQ(director->state(), Engine::PlayState::Paused);
    EXPECT_TRUE(Has("Duration: 10.00"));
}

TEST_F(InspectorTest, AnimatorSpeed) {
    auto* animator = Inspect<Engine::Animator>("Hero");
    TypeInto("Speed: ", 0, "2.5");
    EXPECT_FLOAT_EQ(animator->speed(), 2.5f);
    TypeInto("Speed: ", 0, "-1");  // the animator takes negative speeds as 0
    EXPECT_FLOAT_EQ(animator->speed(), 0.0f);
}

TEST_F(InspectorTest, SliderInspectorKeepsTheValueInRange) {
    auto* slider = Inspect<Engine::Slider>("Volume");
    slider->minValue = 10.0f;
    slider->maxValue = 20.0f;
    // The limits were changed after Inspect had drawn the slider, so it has to be drawn again
    // before it is moved to 15.
    Pass();
    ASSERT_TRUE(gui.Slide(gui.Next(&Get("Value: "), GuiWidget::Slider), 15.0f));
    Pass();
    EXPECT_FLOAT_EQ(slider->value(), 15.0f);
    // Looked up again, so that the limits are read from the latest drawing.
    const auto* s = gui.Next(&Get("Value: "), GuiWidget::Slider);
    EXPECT_EQ(s->min, 10.0f);
    EXPECT_EQ(s->max, 20.0f);
}

// The whole text has to be a number; fractions are fine. "1.5" passes and "1.5x" does not, rather
// than being read as 1.5 up to the letter.
TEST(DebugSettingTest, ParsingTakesWholeNumbersOnly) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    for (const Case& c :
         {Case{"1.5", true, 1.5f}, Case{" -2 ", true, -2.0f}, Case{"+3", true, 3.0f}, Case{"1.5x", false, 0},
          Case{"", false, 0}, Case{"abc", false, 0}, Case{"inf", false, 0}, Case{"1e3", true, 1000.0f}}) {
        float value = 0;
        EXPECT_EQ(DebugSetting::ParseFloat(c.text, value), c.ok) << c.text;
        // For rejected text the test makes no demand on what `value` holds.
        if (c.ok) {
            EXPECT_FLOAT_EQ(value, c.value) << c.text;
        }
    }
    int i = 0;
    EXPECT_TRUE(DebugSetting::ParseInt("42", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(DebugSetting::ParseInt("4.2", i));
    // Above 2147483647, the largest 32-bit int: the parser has to refuse it instead of wrapping or
    // clamping.
    EXPECT_FALSE(DebugSetting::ParseInt("99999999999", i));
    // The double nearest to 2.005 is slightly smaller than 2.005, so two decimals give 2.00 and
    // not 2.01.
    EXPECT_EQ(DebugSetting::Fixed2(2.005), "2.00");
    EXPECT_EQ(DebugSetting::Fixed2(-0.5), "-0.50");
}

}  // namespace

// Stands outside the unnamed namespace, whose names stay visible for the rest of the file.
ENGINE_TYPE("DebuggerTests", ClickCounter, Engine::Behaviour);
