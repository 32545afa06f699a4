#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvane/framework/CoreKit/EntityManager.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/framework/BaseKit/IPanel.h>
#include <corvane/framework/Inject/Inject.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/Text.h>
#include <corvane/platform/UI/Toggle.h>

namespace InjectTests {

// Declared ahead because Wallet names Panel as its template argument while Panel holds a Wallet
// pointer.
class Panel;

// Nothing in the fixture adds a wallet, so a non-null field shows that injection supplied it.
class Wallet : public Corvane::Component<Panel> {};

// A panel that injects itself when created, as UI panels do.
class Panel : public Engine::Behaviour, public Corvane::Interface::IPanel {
public:
    Engine::Transform* transform() const override { return Behaviour::transform(); }
    Engine::SceneObject* sceneObject() const override { return Behaviour::sceneObject(); }
    Corvane::UILayer layer() const override { return Corvane::UILayer::Normal; }
    Corvane::UIState state() const override { return panelState; }
    void Show() override { sceneObject()->SetActive(true); }
    void Hide() override { sceneObject()->SetActive(false); }

    // Writable so that a test can freeze and unfreeze the panel after its controls have been
    // wired.
    Corvane::UIState panelState = Corvane::UIState::Common;
    std::vector<std::string> calls;

    Wallet* wallet = nullptr;
    Engine::Image* icon = nullptr;               // two levels down, as "Icon"
    // A handle instead of a raw pointer, so injection must be able to fill both kinds of field.
    Engine::Handle<Engine::Button> closeButton;  // "CloseButton", wired to CloseButton()
    Engine::Toggle* soundToggle = nullptr;       // "SoundToggle", wired to SoundToggle(bool)
    Engine::Button* helpButton = nullptr;        // "HelpButton" exists, no such method: not wired
    Engine::Text* title = nullptr;               // the panel's own text
    Engine::Text* missing = nullptr;             // named descendant that does not exist
    Engine::Transform* content = nullptr;        // transforms always come from "Content"
    Engine::Image* named = nullptr;              // taken from "Icon" by the mark's name
    // Registered without a mark; it must stay null although a matching image exists in the tree.
    Engine::Image* unmarked = nullptr;

    void CloseButton() { calls.push_back("CloseButton"); }
    void SoundToggle(bool on) { calls.push_back(on ? "SoundToggle(on)" : "SoundToggle(off)"); }

    // The strings are the contract here, not the C++ names: "closeButton" becomes "CloseButton",
    // which picks both the child and the method. A name given in the mark replaces the derived
    // one, as with "Icon" for the field "named". Renaming a string breaks the lookup without a
    // compile error.
    static void Reflect(Engine::TypeBuilder<Panel>& type) {
        using Engine::InjectAttribute;
        type.Field("wallet", &Panel::wallet, InjectAttribute())
            .Field("icon", &Panel::icon, InjectAttribute(), Engine::MemberAccess::Private)
            .Field("closeButton", &Panel::closeButton, InjectAttribute())
            .Field("soundToggle", &Panel::soundToggle, InjectAttribute())
            .Field("helpButton", &Panel::helpButton, InjectAttribute())
            .Field("title", &Panel::title, InjectAttribute())
            .Field("missing", &Panel::missing, InjectAttribute("NoSuchChild"))
            .Field("content", &Panel::content, InjectAttribute())
            .Field("named", &Panel::named, InjectAttribute("Icon"))
            .Field("unmarked", &Panel::unmarked)
            .Method("CloseButton", &Panel::CloseButton)
            .Method("SoundToggle", &Panel::SoundToggle);
    }

protected:
    // Runs while AddComponent is still at work, so children created later would not be found.
    void OnCreate() override { Corvane::Inject(this); }
};

}  // namespace InjectTests

ENGINE_TYPE("InjectTests", InjectTests::Panel, Engine::Behaviour);

using namespace InjectTests;

class InjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetEcho(false);
        Engine::Application::Reset();
        // Booted before the panel exists, since the panel injects on creation and its wallet is an
        // entity component.
        Corvane::FrameworkBoot::Boot();
        logToken =
            Engine::Log::AddListener([this](const std::string&, const std::string&, Engine::LogLevel) { ++logs; });

        // The tree: LoginPanel carries the text and holds Frame, SoundToggle and HelpButton; Frame
        // holds Inner and CloseButton; Inner holds Icon and Content.
        root = Engine::SceneObject::Create("LoginPanel");
        title = root->AddComponent<Engine::Text>();
        auto* frame = Engine::SceneObject::Create("Frame", root->transform());
        auto* inner = Engine::SceneObject::Create("Inner", frame->transform());
        icon = Engine::SceneObject::Create("Icon", inner->transform())->AddComponent<Engine::Image>();
        close = Engine::SceneObject::Create("CloseButton", frame->transform())->AddComponent<Engine::Button>();
        toggle = Engine::SceneObject::Create("SoundToggle", root->transform())->AddComponent<Engine::Toggle>();
        help = Engine::SceneObject::Create("HelpButton", root->transform())->AddComponent<Engine::Button>();
        content = Engine::SceneObject::Create("Content", inner->transform())->transform();
        panel = root->AddComponent<Panel>();  // created last: its creation step injects
    }
    void TearDown() override {
        // Removed before the shutdown because the listener captures this fixture and would
        // otherwise go on counting into it.
        Engine::Log::RemoveListener(logToken);
        Corvane::FrameworkBoot::Shutdown();
        Engine::Application::Reset();
    }

    Engine::SceneObject* root = nullptr;
    Engine::Text* title = nullptr;
    Engine::Image* icon = nullptr;
    Engine::Button* close = nullptr;
    Engine::Toggle* toggle = nullptr;
    Engine::Button* help = nullptr;
    Engine::Transform* content = nullptr;
    Panel* panel = nullptr;
    int logToken = 0;
    int logs = 0;
};

TEST_F(InjectTest, FieldsComeFromTheirRules) {
    // The framework lookup must return the same wallet as the field, not a second one.
    EXPECT_EQ(panel->wallet, Corvane::FindComponent<Wallet>(panel));
    EXPECT_NE(panel->wallet, nullptr);
    EXPECT_EQ(panel->icon, icon);  // not on the own object: descendant "Icon" two levels down
    EXPECT_EQ(panel->closeButton.get(), close);
    EXPECT_EQ(panel->soundToggle, toggle);
    EXPECT_EQ(panel->title, title);  // the own object's text
    EXPECT_EQ(panel->content, content);
    EXPECT_EQ(panel->named, icon);
    EXPECT_EQ(panel->unmarked, nullptr);
}

TEST_F(InjectTest, MissingNamedDescendantKeepsTheValueSilently) {
    EXPECT_EQ(panel->missing, nullptr);
    // A non-null marker, so a kept value can be told from one reset to null.
    panel->missing = title;
    Corvane::Inject(panel);
    EXPECT_EQ(panel->missing, title);
    // Covers both injections, the one at creation and the one above, since the listener was added
    // before the panel.
    EXPECT_EQ(logs, 0);
}

TEST_F(InjectTest, ButtonsAndTogglesCallTheSameNamedMethod) {
    EXPECT_TRUE(close->Click());
    // The toggle starts off, so two taps pass true and then false to the method.
    EXPECT_TRUE(toggle->Tap());
    EXPECT_TRUE(toggle->Tap());
    EXPECT_TRUE(help->Click());  // no HelpButton method: nothing wired
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"CloseButton", "SoundToggle(on)", "SoundToggle(off)"}));
    EXPECT_EQ(help->onClick.listenerCount(), 0u);
}

TEST_F(InjectTest, FrozenPanelIgnoresClicksUntilUnfrozen) {
    // The state is checked at click time and not when wiring, so changing it now affects listeners
    // that already exist.
    panel->panelState = Corvane::UIState::Freeze;
    close->Click();
    toggle->Tap();
    EXPECT_TRUE(panel->calls.empty());
    panel->panelState = Corvane::UIState::Common;
    close->Click();
    // One entry only: clicks made while frozen are dropped, not kept for later.
    EXPECT_EQ(panel->calls, std::vector<std::string>{"CloseButton"});
}

TEST_F(InjectTest, WiringStopsWhenTheEntityIsDestroyed) {
    // Destroys just the panel component, so the root object and its buttons stay alive.
    Engine::Object::Destroy(panel);
    EXPECT_TRUE(close->Click());        // the button itself still works; the panel is not called
    EXPECT_TRUE(panel->calls.empty());  // memory stays until the end of the frame
}

TEST_F(InjectTest, GetChildIsDepthFirstInChildOrder) {
    // "Dup" exists under Frame/Inner (deeper, first branch) and directly under the root (later
    // branch): depth-first in child order finds the one in the first branch.
    auto* deep = Engine::SceneObject::Create("Dup", root->transform()->Find("Frame/Inner"));
    // Shallower than the other one, so a breadth-first search would return this object instead.
    Engine::SceneObject::Create("Dup", root->transform());
    EXPECT_EQ(Corvane::GetChild(root->transform(), "Dup"), deep->transform());
    EXPECT_EQ(Corvane::GetChild(root->transform(), "Nothing"), nullptr);
    // Only the first letter changes; this is the step that leads from a field name to its child's
    // name.
    EXPECT_EQ(Corvane::Capitalize("closeButton"), "CloseButton");
}
