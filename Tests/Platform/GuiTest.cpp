// The immediate-mode GUI front end and its recording back end.
#include <gtest/gtest.h>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/Gui/RecordingGui.h>
#include <corvane/platform/SceneObject.h>
#include "PlatformFixture.h"

namespace {

using Engine::Gui;
using Engine::GuiWidget;

/// A behaviour that draws a few widgets in each GUI pass and keeps what they returned.
class Panel : public Engine::Behaviour {
public:
    // Each widget takes the current value and returns the new one, so the panel must store the
    // result for input to last. Clicks and holds are added up, which lets the tests count in how
    // many passes a button reported true.
    void OnGUI() {
        Gui::SetColor({1, 0, 0, 1});
        Gui::BeginHorizontal();
        clicked += Gui::Button("Go", {40, 20}) ? 1 : 0;
        on = Gui::Toggle(on, "Flag");
        Gui::EndHorizontal();
        text = Gui::TextField(text);
        held += Gui::RepeatButton("Hold") ? 1 : 0;
        value = Gui::HorizontalSlider(value, 0, 10);
        // Forgets to restore the colour: the next pass must start white anyway.
    }
    int clicked = 0, held = 0;
    bool on = false;
    std::string text = "abc";
    float value = 1;

protected:
    // The panel registers itself once and never removes the delegate; the last test relies on a
    // destroyed target being skipped.
    void OnCreate() override { Gui::drawers().Add(Engine::Delegate<>(this, &Panel::OnGUI)); }
};

class GuiTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Gui::Attach(&gui);
        panel = Engine::SceneObject::Create("Panel")->AddComponent<Panel>();
        // Input is aimed at widgets found in the last recorded pass, so one pass must have run
        // before a test can tap anything.
        Pass();
    }
    void TearDown() override {
        PlatformTest::TearDown();
        // Attach was given the address of a member of this fixture, so the GUI must let go of it
        // before the fixture is destroyed.
        Gui::Detach();
    }
    void Pass() { Engine::FrameLoop::Step(1.0 / 60); }

    Engine::RecordingGui gui;
    Panel* panel = nullptr;
};

TEST_F(GuiTest, RecordsWhatWasDrawnInOrderWithColoursAndSizes) {
    const auto& pass = gui.lastPass();
    // Horizontal, button, toggle, text field, repeat button and slider: SetColor and EndHorizontal
    // leave no entry of their own.
    ASSERT_EQ(pass.size(), 6u);
    EXPECT_EQ(pass[0].kind, GuiWidget::Horizontal);
    EXPECT_EQ(pass[1].kind, GuiWidget::Button);
    EXPECT_EQ(pass[1].depth, 1);
    EXPECT_EQ(pass[1].options.width, 40.0f);
    EXPECT_EQ(pass[1].color, (Engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(pass[3].text, "abc");
    EXPECT_EQ(Gui::color(), (Engine::Color{1, 1, 1, 1})) << "a pass leaves the colour white";
}

TEST_F(GuiTest, InjectedInputActsOnTheNextPassOnly) {
    ASSERT_TRUE(gui.Tap("Go"));
    ASSERT_TRUE(gui.Tap("Flag"));
    ASSERT_TRUE(gui.Type(gui.Find("abc"), "typed"));
    // The slider has no label to search for, so it is found as the first slider after the Hold
    // button. The 42 lies outside 0..10 on purpose.
    ASSERT_TRUE(gui.Slide(gui.Next(gui.Find("Hold"), GuiWidget::Slider), 42));
    Pass();
    EXPECT_EQ(panel->clicked, 1);
    EXPECT_TRUE(panel->on);
    EXPECT_EQ(panel->text, "typed");
    EXPECT_EQ(panel->value, 10.0f) << "clamped to the slider's range";
    // A tap is used up by one pass, so clicked stays 1; the flag stays on because the panel stored
    // it.
    Pass();
    EXPECT_EQ(panel->clicked, 1);
    EXPECT_TRUE(panel->on);

    // Held for three passes but drawn in four: the fourth must return false, which leaves the
    // count at 3.
    ASSERT_TRUE(gui.Hold(gui.Find("Hold"), 3));
    Pass();
    Pass();
    Pass();
    Pass();
    EXPECT_EQ(panel->held, 3);
    EXPECT_FALSE(gui.Tap("Nothing like this"));
}

TEST_F(GuiTest, WithoutABackEndWidgetsReturnTheirInputAndADestroyedDrawerIsNotCalled) {
    Gui::Detach();
    EXPECT_EQ(Gui::TextField("same"), "same");
    EXPECT_TRUE(Gui::Toggle(true, "x"));
    EXPECT_FALSE(Gui::Button("x"));
    // With nothing attached there is no real screen to ask, so a fixed size is returned.
    EXPECT_EQ(Gui::screenSize(), (Engine::Vector2Int{1920, 1080}));
    Gui::Attach(&gui);
    // The back end is attached again first, so an empty pass means that the drawer was skipped and
    // not that nothing was recording.
    Engine::Object::Destroy(panel->sceneObject());
    Pass();
    EXPECT_TRUE(gui.lastPass().empty());
}

}  // namespace
