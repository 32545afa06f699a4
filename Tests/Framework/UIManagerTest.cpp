// The UI manager over real bundles: panel templates written into the test's streaming folder and
// loaded through the asset manager, under the canvas the boot setup builds.
#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/UIManager.h>
#include <corvane/framework/UI/UIPanel.h>
#include <corvane/platform/UI/Button.h>
#include "Tests/Framework/SampleContent.h"
#include "Tests/Framework/TestBundles.h"

namespace Game {

// The classes differ only by type, which is the key a panel is registered under. Each stands for
// one template case: a panel with its component, one without, one that Clear() spares, and one
// with no template at all.
class ShopPanel : public Corvane::UIPanel {};
class BagPanel : public Corvane::UIPanel {};
class KeepPanel : public Corvane::UIPanel {};
class MissingPanel : public Corvane::UIPanel {};

/// A panel whose "BuyButton" child is wired to its method of the same name.
class CounterPanel : public Corvane::UIPanel {
public:
    // Registering the field for injection lets it be filled from the "BuyButton" child, since the
    // template sets no field. Registering the method by name lets a click on that child reach it.
    static void Reflect(Engine::TypeBuilder<CounterPanel>& type) {
        type.Field("buyButton", &CounterPanel::buyButton, Engine::InjectAttribute())
            .Method("BuyButton", &CounterPanel::BuyButton);
    }
    void BuyButton() { ++clicks; }
    // Switches the state that decides whether a button click gets through to BuyButton.
    void Freeze(bool frozen) { panelState = frozen ? Corvane::UIState::Freeze : Corvane::UIState::Common; }
    // A handle tests false when the injection found nothing, so a test can check the wiring before
    // it clicks.
    Engine::Handle<Engine::Button> buyButton;
    int clicks = 0;
};

}  // namespace Game

// Templates name their components by strings such as "Game.ShopPanel", so the types have to be
// registered before a template can build them.
ENGINE_TYPE("Assembly-CSharp", Game::ShopPanel, Corvane::UIPanel);
ENGINE_TYPE("Assembly-CSharp", Game::BagPanel, Corvane::UIPanel);
ENGINE_TYPE("Assembly-CSharp", Game::KeepPanel, Corvane::UIPanel);
ENGINE_TYPE("Assembly-CSharp", Game::MissingPanel, Corvane::UIPanel);
ENGINE_TYPE("Assembly-CSharp", Game::CounterPanel, Corvane::UIPanel);
// The CounterPanel template puts "Engine.Button" on a child, so the button type needs an entry as
// well.
ENGINE_TYPE("UnityEngine.UI", Engine::Button, Engine::Behaviour);

namespace {

using Corvane::UILayer;
using Corvane::Core::UIManager;
using TestBundles::Bytes;

class UIManagerTest : public ContentTest {
protected:
    void SetUp() override {
        // The base step goes first because it prepares the `streaming` folder written to below.
        ContentTest::SetUp();
        using Engine::AssetKind;
        // The bundle must be on disk before the first Show loads from it. Layer 2 places ShopPanel
        // in the Middle layer and layer 4 places KeepPanel in Ignore; KeepPanel's state of 2 makes
        // Clear() leave it alone. MissingPanel is left out on purpose.
        TestBundles::Write(streaming / "Linux",
                           {{"prefabs",
                             {
                                 {"ShopPanel", AssetKind::Template,
                                  Bytes(R"({"name": "ShopPanel", "components": [{"type": "Game.ShopPanel",
                                           "fields": {"layer": 2}}], "children": [{"name": "Title"}]})")},
                                 // No panel component: the manager adds one (default layer Normal).
                                 {"BagPanel", AssetKind::Template, Bytes(R"({"name": "BagPanel"})")},
                                 {"KeepPanel", AssetKind::Template,
                                  Bytes(R"({"name": "KeepPanel", "components": [{"type": "Game.KeepPanel",
                                           "fields": {"layer": 4, "state": 2}}]})")},
                                 {"CounterPanel", AssetKind::Template,
                                  Bytes(R"({"name": "CounterPanel", "components": [{"type": "Game.CounterPanel"}],
                                           "children": [{"name": "BuyButton", "components":
                                           [{"type": "Engine.Button"}]}]})")},
                             }}});
        ui = Corvane::GlobalManager::UI();
    }

    // A first Show returns before its panel exists, so frames have to run until Get finds it. If
    // the wait ends without a panel the result is null, which callers assert on before using it.
    template <class T>
    T* ShowAndWait() {
        ui->Show<T>();
        RunUntil([&] { return ui->Get<T>() != nullptr; });
        return ui->Get<T>();
    }
    // Counts whatever hangs under the layer, including panels that were loaded but not registered,
    // so it reveals a double load. The layer must exist: after OnDisable the lookup gives null.
    int ChildrenOf(UILayer layer) const { return static_cast<int>(ui->Get(layer)->children().size()); }

    UIManager* ui = nullptr;
};

TEST_F(UIManagerTest, BootBuildsTheCanvasAndItsFiveLayers) {
    ASSERT_NE(ui->canvasComponent(), nullptr);
    const std::pair<UILayer, const char*> layers[] = {{UILayer::Bottom, "Layer1"},
                                                      {UILayer::Normal, "Layer2"},
                                                      {UILayer::Middle, "Layer3"},
                                                      {UILayer::Height, "Layer4"},
                                                      {UILayer::Ignore, "Layer5"}};
    for (const auto& [layer, name] : layers) {
        ASSERT_NE(ui->Get(layer), nullptr) << name;
        EXPECT_EQ(ui->Get(layer)->sceneObject()->name(), name);
        EXPECT_EQ(ui->Get(layer)->parent(), ui->canvasComponent()->transform());
    }
    // A value outside the five layers gives null instead of an arbitrary layer.
    EXPECT_EQ(ui->Get(static_cast<UILayer>(9)), nullptr);
}

TEST_F(UIManagerTest, PanelLoadsOnceIntoItsLayerAndShows) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->transform()->parent(), ui->Get(UILayer::Middle));
    EXPECT_TRUE(ui->IsActive<Game::ShopPanel>());
    EXPECT_NE(shop->transform()->Find("Title"), nullptr);
    EXPECT_EQ(ui->Get(std::type_index(typeid(Game::ShopPanel))), shop);

    // Present: shown again without loading.
    ui->Show<Game::ShopPanel>();
    int calls = 0;
    ui->Show<Game::ShopPanel>([&] { ++calls; });
    // The extra frames give a mistaken second load time to arrive. One callback, one child and the
    // same pointer then show that the present panel was reused.
    for (int i = 0; i < 20; ++i) Engine::FrameLoop::Step(0.01);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ChildrenOf(UILayer::Middle), 1);
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), shop);
    EXPECT_EQ(Count(Engine::LogLevel::Warning), 0);
}

TEST_F(UIManagerTest, TemplateWithoutThePanelGetsOneInTheDefaultLayer) {
    auto* bag = ShowAndWait<Game::BagPanel>();
    ASSERT_NE(bag, nullptr);
    // The panel is a copy of the template, so its object carries the "(Clone)" suffix. Code
    // looking for it by the plain class name would miss it.
    EXPECT_EQ(bag->sceneObject()->name(), "BagPanel(Clone)");
    EXPECT_EQ(bag->transform()->parent(), ui->Get(UILayer::Normal));
    EXPECT_EQ(bag->layer(), UILayer::Normal);
}

TEST_F(UIManagerTest, OverlappingShowsRegisterTheFirstAndLeaveTheSecondUnshown) {
    ui->Show<Game::ShopPanel>();
    ui->Show<Game::ShopPanel>();
    // Both shows start before either load has finished, so neither sees a registered panel and
    // both create one. The frames after this wait let the second registration be attempted.
    RunUntil([&] { return ChildrenOf(UILayer::Middle) == 2; });
    for (int i = 0; i < 10; ++i) Engine::FrameLoop::Step(0.01);
    ASSERT_EQ(ChildrenOf(UILayer::Middle), 2);
    auto* shop = ui->Get<Game::ShopPanel>();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->transform(), ui->Get(UILayer::Middle)->children()[0]);
    // The second panel is rejected because its class already has an entry. The rejection is
    // logged, and the rejected object stays in the layer without being reachable through Get.
    EXPECT_EQ(Count(Engine::LogLevel::Exception, "same key"), 1);
}

TEST_F(UIManagerTest, ShowWithCallbackOnAHiddenPanelActivatesItFirst) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    ui->Hide<Game::ShopPanel>();
    EXPECT_FALSE(ui->IsActive<Game::ShopPanel>());
    EXPECT_FALSE(shop->sceneObject()->selfActive());
    bool activeInCallback = false;
    Game::ShopPanel* given = nullptr;
    ui->Show<Game::ShopPanel>([&](Game::ShopPanel* panel) {
        given = panel;
        activeInCallback = panel->sceneObject()->activeInTree();
    });
    // No frame has run since Show, so for a panel already present the callback is called before
    // Show returns, with the object active by then.
    EXPECT_EQ(given, shop);
    EXPECT_TRUE(activeInCallback);

    // Absent classes: nothing happens.
    ui->Hide<Game::BagPanel>();
    EXPECT_FALSE(ui->IsActive<Game::BagPanel>());
    EXPECT_EQ(ui->Get<Game::BagPanel>(), nullptr);
}

TEST_F(UIManagerTest, FirstLoadCallsItsCallbackOnceLoaded) {
    Game::BagPanel* given = nullptr;
    ui->Show<Game::BagPanel>([&](Game::BagPanel* panel) { given = panel; });
    // Unlike with a present panel, the callback of a first load comes in a later frame. Anything
    // it captures by reference, such as `given`, must still exist then.
    EXPECT_EQ(given, nullptr);
    RunUntil([&] { return given != nullptr; });
    EXPECT_EQ(given, ui->Get<Game::BagPanel>());
    EXPECT_TRUE(given->sceneObject()->activeInTree());
}

TEST_F(UIManagerTest, ClearKeepsDontDestroyPanels) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    auto* keep = ShowAndWait<Game::KeepPanel>();
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->transform()->parent(), ui->Get(UILayer::Ignore));
    // Taken before Clear(), because the handle can report the destruction afterwards while the raw
    // pointer cannot.
    Engine::Handle<Game::ShopPanel> shopHandle(shop);
    ui->Clear();
    EXPECT_TRUE(shopHandle.IsDestroyed());
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), nullptr);
    EXPECT_EQ(ui->Get<Game::KeepPanel>(), keep);
    EXPECT_TRUE(ui->IsActive<Game::KeepPanel>());
}

TEST_F(UIManagerTest, RegisterKeepsTheFirstAndUnRegisterDestroys) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    auto* other = Engine::SceneObject::Create("Other")->AddComponent<Game::ShopPanel>();
    // The class already has an entry, so this call changes nothing. The same call near the end
    // succeeds because the entry has been removed by then.
    ui->Register<Game::ShopPanel>(other);
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), shop);

    Engine::Handle<Game::ShopPanel> handle(shop);
    // Removing the entry also destroys the panel, so `shop` must not be used after this line.
    ui->UnRegister<Game::ShopPanel>(shop);
    EXPECT_TRUE(handle.IsDestroyed());
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), nullptr);
    // No entry any more: nothing is destroyed.
    ui->UnRegister<Game::ShopPanel>(other);
    EXPECT_TRUE(Engine::Object::IsAlive(other));
    ui->Register<Game::ShopPanel>(other);
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), other);
}

TEST_F(UIManagerTest, ADestroyedPanelCountsAsAbsentAndLoadsAgain) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    // Destroyed without telling the manager. Lookups must notice the dead panel themselves and
    // treat the class as absent.
    Engine::Object::Destroy(shop->sceneObject());
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), nullptr);
    EXPECT_FALSE(ui->IsActive<Game::ShopPanel>());
    auto* again = ShowAndWait<Game::ShopPanel>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(ui->IsActive<Game::ShopPanel>());
    // A leftover entry for the dead panel would have made the reload fail with the "same key"
    // exception, so zero shows it did not stand in the way.
    EXPECT_EQ(Count(Engine::LogLevel::Exception), 0);
}

TEST_F(UIManagerTest, PanelWithoutTemplateWarnsAndRegistersNothing) {
    ui->Show<Game::MissingPanel>();
    // The short sleep gives loading work outside the frame loop time to progress. The limit of 200
    // rounds turns a warning that never comes into a failed check instead of an endless wait.
    for (int i = 0; i < 200 && Count(Engine::LogLevel::Warning) == 0; ++i) {
        Engine::FrameLoop::Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(Count(Engine::LogLevel::Warning, "no panel template at Prefabs/MissingPanel"), 1);
    EXPECT_EQ(ui->Get<Game::MissingPanel>(), nullptr);
    // Normal is the default layer, so a panel created by mistake would turn up here.
    EXPECT_EQ(ChildrenOf(UILayer::Normal), 0);
}

TEST_F(UIManagerTest, FrozenPanelIgnoresItsButtons) {
    auto* panel = ShowAndWait<Game::CounterPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->buyButton);
    panel->buyButton->Click();
    EXPECT_EQ(panel->clicks, 1);
    panel->Freeze(true);
    // The click is swallowed, not saved up: the count stays at 1 here and reaches only 2 after the
    // panel is unfrozen and clicked once more.
    panel->buyButton->Click();
    EXPECT_EQ(panel->clicks, 1);
    panel->Freeze(false);
    panel->buyButton->Click();
    EXPECT_EQ(panel->clicks, 2);
}

TEST_F(UIManagerTest, DisableForgetsWithoutDestroying) {
    auto* shop = ShowAndWait<Game::ShopPanel>();
    // Only the manager's own records go: panel and layer lookups give null, while the panel object
    // lives on in the scene.
    ui->OnDisable();
    EXPECT_EQ(ui->Get<Game::ShopPanel>(), nullptr);
    EXPECT_EQ(ui->Get(UILayer::Middle), nullptr);
    EXPECT_TRUE(Engine::Object::IsAlive(shop));
    ui->OnEnable();
    // Enabling again makes the layers available without another boot.
    EXPECT_NE(ui->Get(UILayer::Middle), nullptr);
}

}  // namespace
