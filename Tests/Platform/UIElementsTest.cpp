/*
 * Drives buttons, toggles, image fill, event triggers and by-name method calls directly on scene
 * objects, with no frame stepping, so each effect is checked as soon as the call returns.
 * Listeners write into locals of the test body, and the expected values cover what must stay
 * silent as well as what must run. The behaviours declared first serve the last test: they differ
 * in what is registered for reflection, which decides whether a message reaches them.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/Reflection/SendMessage.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/EventTrigger.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/Toggle.h>

namespace UIElementsTests {

class Receiver : public Engine::Behaviour {
public:
    // One entry per call with its argument spelled out, so a single comparison checks the order,
    // the values and that refused sends left nothing behind.
    std::vector<std::string> calls;
    void Open() { calls.push_back("Open"); }
    void Set(bool value) { calls.push_back(value ? "Set(true)" : "Set(false)"); }
    static void Reflect(Engine::TypeBuilder<Receiver>& type) {
        type.Method("Open", &Receiver::Open).Method("Set", &Receiver::Set);
    }
};
class SecondReceiver : public Receiver {};
// Has a matching Open but no ENGINE_TYPE line, so a send by name must pass it over.
class Unregistered : public Engine::Behaviour {
public:
    void Open() {}
};

}  // namespace UIElementsTests

ENGINE_TYPE("UIElementsTests", UIElementsTests::Receiver, Engine::Behaviour);
ENGINE_TYPE("UIElementsTests", UIElementsTests::SecondReceiver, UIElementsTests::Receiver);

using namespace UIElementsTests;

class UIElementsTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Application::Reset(); }
    void TearDown() override { Engine::Application::Reset(); }
};

TEST_F(UIElementsTest, ButtonClicksOnlyWhenInteractable) {
    auto* go = Engine::SceneObject::Create("Button");
    auto* button = go->AddComponent<Engine::Button>();
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });
    EXPECT_TRUE(button->Click());
    button->interactable = false;
    EXPECT_FALSE(button->Click());
    // Switched back on so that the next refusal can only come from the inactive object.
    button->interactable = true;
    go->SetActive(false);
    EXPECT_FALSE(button->Click());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->onClick.listenerCount(), 1u);
}

TEST_F(UIElementsTest, ToggleReportsChangesOnly) {
    auto* toggle = Engine::SceneObject::Create("Toggle")->AddComponent<Engine::Toggle>();
    std::vector<bool> seen;
    toggle->onValueChanged.AddListener([&seen](bool v) { seen.push_back(v); });
    toggle->SetIsOn(true);
    toggle->SetIsOn(true);
    // The second argument suppresses the report, but the state still changes: the Tap below then
    // flips off to on and reports true. That makes two entries, both true, and no false.
    toggle->SetIsOn(false, false);
    EXPECT_TRUE(toggle->Tap());
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(UIElementsTest, ImageFillIsClamped) {
    auto* image = Engine::SceneObject::Create("Bar")->AddComponent<Engine::Image>();
    image->SetFillAmount(1.5f);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    image->SetFillAmount(-1.0f);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f);
}

TEST_F(UIElementsTest, EventTriggerRunsEntriesOfThatKindInOrder) {
    auto* trigger = Engine::SceneObject::Create("Area")->AddComponent<Engine::EventTrigger>();
    std::vector<std::string> seen;
    for (auto [type, tag] :
         {std::pair{Engine::UIEventKind::PointerDown, "down1"}, std::pair{Engine::UIEventKind::PointerUp, "up"},
          std::pair{Engine::UIEventKind::PointerDown, "down2"}}) {
        auto entry = std::make_unique<Engine::EventTrigger::Entry>();
        entry->eventType = type;
        std::string label = tag;
        // Captures label by value because the listener runs after this loop pass has ended; seen
        // outlives the raises and can be a reference.
        entry->action.AddListener([&seen, label](const Engine::PointerEventData& data) {
            seen.push_back(label + ":" + std::to_string(static_cast<int>(data.position.x)));
        });
        trigger->entries.push_back(std::move(entry));
    }
    Engine::PointerEventData data;
    data.position.x = 2.0f;
    // The result counts the entries that ran: two of the three, with "up" skipped between them.
    // The cast turns x = 2.0 into the "2" after each colon.
    EXPECT_EQ(trigger->Raise(Engine::UIEventKind::PointerDown, data), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"down1:2", "down2:2"}));
    EXPECT_EQ(trigger->Raise(Engine::UIEventKind::Drag, data), 0);
}

TEST_F(UIElementsTest, SendMessageReachesEveryBehaviourWithThatMethod) {
    auto* go = Engine::SceneObject::Create("Panel");
    auto* first = go->AddComponent<Receiver>();
    auto* second = go->AddComponent<SecondReceiver>();  // inherits the registered methods
    go->AddComponent<Unregistered>();
    go->AddComponent<Engine::Button>();
    // Two of the four components answer: Receiver and SecondReceiver, whose registration names
    // Receiver as its base.
    EXPECT_EQ(Engine::SendMessage(*go, "Open"), 2);
    EXPECT_EQ(Engine::SendMessage(*go, "Set", std::any(true)), 2);
    EXPECT_EQ(Engine::SendMessage(*go, "Set"), 0);               // missing argument: not called
    EXPECT_EQ(Engine::SendMessage(*go, "Set", std::any(1)), 0);  // wrong argument type
    EXPECT_EQ(Engine::SendMessage(*go, "Missing"), 0);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"Open", "Set(true)"}));
    EXPECT_EQ(second->calls, first->calls);
    Engine::Object::Destroy(second);
    // The destroyed behaviour drops out at once, without a frame step. Its calls were compared
    // before the Destroy because the pointer must not be used afterwards.
    EXPECT_EQ(Engine::SendMessage(*go, "Open"), 1);
}
