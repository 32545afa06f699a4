// The Scene tab: the object list, its search, the component list, adding and removing components.
#include <gtest/gtest.h>

#include "DebuggerFixture.h"
#include <corvane/platform/Components/Light.h>
#include <corvane/platform/UI/Button.h>

namespace {

using Corvane::DebugHelper;
using Engine::GuiWidget;
using Engine::SceneObject;

// Builds a small scene, opens the Scene tab on it and works the object and component columns by
// tapping recorded widgets. The object list is a snapshot: colours and the name filter are applied
// at each drawing, while newly created objects wait for a refresh. Selecting an object fills the
// component column, and selecting a component leads to its inspector and the remove button. Tests
// check both the drawn text and the debugger's own fields, and allow an extra frame where a tap's
// result must be drawn.
const Engine::Color Cyan{0, 1, 1, 1};
const Engine::Color Grey{0.5f, 0.5f, 0.5f, 1};

class SceneTabTest : public DebuggerTest {
protected:
    // The objects must exist before the tab opens, because opening it takes the snapshot. The base
    // set-up comes first and supplies the "Debugger" object, which the tests count as well.
    void SetUp() override {
        DebuggerTest::SetUp();
        player = SceneObject::Create("Player");
        player->tag = "Player";
        player->layer = 5;
        enemy = SceneObject::Create("Enemy");
        SceneObject::Create("Enemy Spawner");
        SceneObject::Create("Secret")->hideInHierarchy = true;
        SceneObject::Create("Inactive")->SetActive(false);
        Open(DebugHelper::Scene);
    }
    // Rows in both columns are toggles whose text starts with a space, so this serves objects and
    // components alike. The first frame handles the tap and the second draws the result. Calling
    // it on a selected object deselects it.
    void Select(const std::string& name) {
        ASSERT_TRUE(gui.Tap(gui.Find(" " + name, GuiWidget::Toggle))) << name << "\n" << gui.Dump();
        Pass();
        Pass();
    }

    SceneObject* player = nullptr;
    SceneObject* enemy = nullptr;
};

TEST_F(SceneTabTest, ListsTheActiveObjectsExceptHiddenOnes) {
    // Debugger, Player, Enemy, Enemy Spawner and Secret are active (Inactive is not found).
    EXPECT_TRUE(Has("SceneObject [5]")) << gui.Dump();
    EXPECT_EQ(Get("SceneObject [5]").style, Engine::GuiStyle::Button);
    for (const char* name : {" Debugger", " Player", " Enemy", " Enemy Spawner"}) {
        EXPECT_TRUE(Has(name)) << name;
        EXPECT_EQ(Get(name).color, Cyan) << name;
    }
    // "Secret" is counted in the heading's 5 but gets no row, so the heading shows one more than
    // the four rows listed.
    EXPECT_FALSE(Has(" Secret"));
    EXPECT_FALSE(Has(" Inactive"));

    // Deactivated after the rebuild: still listed, in grey.
    enemy->SetActive(false);
    Pass();
    // The colour follows the object's current state at each drawing, while its place in the list
    // stays until the next rebuild.
    EXPECT_EQ(Get(" Enemy").color, Grey);
    // Created after the rebuild: only after Refresh.
    SceneObject::Create("Late");
    Pass();
    EXPECT_FALSE(Has(" Late"));
    Tap("Refresh");
    Pass();
    EXPECT_TRUE(Has(" Late"));
    // The same refresh that picks up "Late" drops "Enemy", which is inactive by now.
    EXPECT_FALSE(Has(" Enemy"));
    // Destroyed since the rebuild: skipped.
    Engine::Object::Destroy(player);
    // The snapshot may still refer to the destroyed object, so drawing has to cope with it without
    // a refresh. `player` must not be used after this.
    Pass();
    EXPECT_FALSE(Has(" Player"));
}

TEST_F(SceneTabTest, SearchFiltersByNameCaseSensitively) {
    // The search field has no fixed text to look up, so it is found by position, as the first text
    // field after "Refresh".
    ASSERT_TRUE(gui.Type(gui.Next(&Get("Refresh"), GuiWidget::TextField), "Enemy"));
    Pass();
    EXPECT_EQ(debugger->transformFilter, "Enemy");
    Pass();
    EXPECT_TRUE(Has(" Enemy"));
    EXPECT_TRUE(Has(" Enemy Spawner"));
    EXPECT_FALSE(Has(" Player"));
    // Setting the field directly takes effect at the next drawing, with no refresh. Matching is by
    // part of the name, so "Enemy" also finds "Enemy Spawner", but "enemy" finds neither.
    debugger->transformFilter = "enemy";
    Pass();
    EXPECT_FALSE(Has(" Enemy"));
    // An empty filter still leaves hidden objects out.
    debugger->transformFilter.clear();
    Pass();
    EXPECT_FALSE(Has(" Secret"));
}

TEST_F(SceneTabTest, SelectingAnObjectListsItsComponentsAndDeselectingEmptiesTheColumn) {
    player->AddComponent<Engine::Light>();
    Select("Player");
    EXPECT_TRUE(Has("Tag: Player"));
    EXPECT_TRUE(Has("Layer: Layer 5"));
    EXPECT_TRUE(Has(" Transform"));
    EXPECT_TRUE(Has(" Light"));
    EXPECT_EQ(Get(" Light").color, Cyan);
    EXPECT_TRUE(Has("Add Component"));
    EXPECT_EQ(Get("Add Component").style, Engine::GuiStyle::Button);
    EXPECT_FALSE(Has("Remove Component"));

    Select("Player");  // tapping the selected object deselects it
    EXPECT_EQ(debugger->transformIndex, -1);
    EXPECT_TRUE(debugger->componentList.empty());
    EXPECT_FALSE(Has(" Transform"));
    EXPECT_FALSE(Has("Add Component"));
}

TEST_F(SceneTabTest, AddingAComponentBySearch) {
    Select("Enemy");
    Tap("Add Component");
    EXPECT_TRUE(debugger->isAddComponent);
    // The filter field appears only once the add mode is drawn, so a frame must run before it can
    // be looked up.
    Pass();
    const auto* filter = gui.Next(&Get("Add Component"), GuiWidget::TextField);
    ASSERT_TRUE(gui.Type(filter, "Light"));
    Pass();
    Tap("Search");
    Pass();
    // The assertion stops the test unless there is exactly one entry, which makes the access to
    // element 0 below valid.
    ASSERT_EQ(debugger->typeList.size(), 1u) << "only the engine's component types named like the filter";
    EXPECT_EQ(debugger->typeList[0]->FullName(), "Engine.Light");
    // Without the leading space this names the search result, not a row of the component column.
    Tap("Light");
    EXPECT_NE(enemy->GetComponent<Engine::Light>(), nullptr);
    EXPECT_FALSE(debugger->isAddComponent);
    Pass();
    EXPECT_TRUE(Has(" Light"));

    // A broader search lists several kinds, all of the engine's namespace.
    debugger->isAddComponent = true;
    debugger->componentFilter = "Collider";
    Pass();
    Tap("Search");
    // A lower bound lets further collider types be added to the engine without breaking the test.
    EXPECT_GE(debugger->typeList.size(), 4u);
    for (const auto* type : debugger->typeList)
        EXPECT_TRUE(type->FullName().starts_with("Engine.")) << type->FullName();
}

TEST_F(SceneTabTest, RemovingAComponentExceptTheTransformAndTheDebugger) {
    enemy->AddComponent<Engine::Light>();
    Select("Enemy");
    Select("Light");
    Pass();
    EXPECT_EQ(Get("Remove Component").options.width, Corvane::DebugSetting::button().width);
    Tap("Remove Component");
    Pass();
    EXPECT_EQ(enemy->GetComponent<Engine::Light>(), nullptr);
    EXPECT_FALSE(Has(" Light"));

    Select("Transform");
    Tap("Remove Component");
    // The Transform must survive the tap; the refusal is visible only as a warning in the log.
    EXPECT_NE(enemy->transform(), nullptr);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().type, Engine::LogLevel::Warning);
    EXPECT_EQ(logs.back().text, "无法销毁组件: Transform");

    Select("Enemy");  // deselect, then the debugger's own object
    Select("Debugger");
    Select("DebugManager");
    Tap("Remove Component");
    EXPECT_TRUE(Corvane::DebugManager::Instance.IsAlive());
    // The name differs from the earlier Transform warning, so that older entry cannot satisfy this
    // check.
    EXPECT_EQ(logs.back().text, "无法销毁组件: DebugManager");
}

TEST_F(SceneTabTest, AComponentTypeWithoutAnInspectorShowsNoDebugGui) {
    // A subclass of a served type finds no inspector: the lookup is by exact type.
    struct FancyButton : Engine::Button {};
    enemy->AddComponent<FancyButton>();
    enemy->AddComponent<Engine::Button>();
    Select("Enemy");
    // The row is found by position: the subclass was added first, so it follows the Transform, and
    // the test need not know how its type name is displayed.
    const auto* fancy = gui.Next(gui.Find(" Transform"), GuiWidget::Toggle);
    ASSERT_NE(fancy, nullptr);
    ASSERT_TRUE(gui.Tap(fancy));
    Pass();
    Pass();
    EXPECT_EQ(debugger->debugComponent, nullptr);
    EXPECT_TRUE(Has("No Debug GUI!"));
    // The plain Button on the same object does get an inspector, which shows that the empty result
    // above came from the type and not from the object.
    Select("Button");
    EXPECT_NE(debugger->debugComponent, nullptr);
    EXPECT_FALSE(Has("No Debug GUI!"));
    EXPECT_TRUE(Has("Event Count: 0"));
}

}  // namespace
