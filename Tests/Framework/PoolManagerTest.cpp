/*
 * Checks the object pool with the sample content: Pop hands out a parked object or loads a new
 * one, and Push parks an object, inactive, in a group named after its path. Pop finishes over
 * several frames, so the fixture runs its task to the end before a test looks at the result. An
 * object's name ties it to its pool, which is why Pop must name it after the path. Later tests
 * cover spares destroyed while parked, a disable and enable cycle, and loads that fail.
 */
#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/PoolManager.h>
#include "Tests/Framework/SampleContent.h"

namespace {

using Engine::SceneObject;

class PoolManagerTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        pool = Corvane::GlobalManager::Pool();
    }
    SceneObject* Pop(const std::string& path) {
        auto task = pool->Pop(path);
        return Run(task);
    }
    // Looked up by name on each call. The tests push an object before they use the result.
    Engine::Transform* PoolRoot() const { return manager->transform()->Find("PoolManager"); }
    Corvane::Core::PoolManager* pool = nullptr;
};

TEST_F(PoolManagerTest, LoadsParksAndHandsOutTheFirstPushed) {
    const std::string path = "Prefabs/Player";
    // Both requests start before either is run and nothing is parked yet, so two separate objects
    // must be loaded.
    auto first = pool->Pop(path);
    auto second = pool->Pop(path);
    SceneObject* a = Run(first);
    SceneObject* b = Run(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->name(), path);
    EXPECT_EQ(b->name(), path);
    EXPECT_TRUE(a->survivesSceneChanges());

    pool->Push(a);
    pool->Push(b);
    ASSERT_EQ(PoolRoot()->childCount(), 1);
    auto* group = PoolRoot()->GetChild(0);
    EXPECT_EQ(group->sceneObject()->name(), path + "-Pool");
    EXPECT_EQ(group->childCount(), 2);
    EXPECT_FALSE(a->selfActive());
    EXPECT_FALSE(b->selfActive());

    pool->Push(a);  // already parked: nothing changes
    // A second entry for a would let two later Pops hand out the same object.
    EXPECT_EQ(pool->SpareCount(path), 2u);

    SceneObject* again = Pop(path);
    // Spares leave in the order they came: a was pushed before b, so a returns and b remains as
    // the one spare.
    EXPECT_EQ(again, a);
    EXPECT_TRUE(again->selfActive());
    EXPECT_EQ(again->transform()->parent(), nullptr);
    EXPECT_EQ(pool->SpareCount(path), 1u);
}

TEST_F(PoolManagerTest, ParkedObjectDestroyedFromOutsideIsReplaced) {
    const std::string path = "Prefabs/GameManager";
    SceneObject* a = Pop(path);
    ASSERT_NE(a, nullptr);
    pool->Push(a);
    // The pool is not told of this, so Pop has to pass over the dead entry and load another
    // object. The count of 0 shows that the entry is gone.
    Engine::Object::Destroy(a);
    SceneObject* fresh = Pop(path);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, a);
    EXPECT_EQ(pool->SpareCount(path), 0u);
}

TEST_F(PoolManagerTest, NewObjectAtTheAddressOfADestroyedSpareIsParked) {
    const std::string path = "Prefabs/GameManager";
    SceneObject* a = Pop(path);
    SceneObject* b = Pop(path);
    pool->Push(a);
    pool->Push(b);
    Engine::Object::Destroy(a);
    Engine::FrameLoop::Step(0.01);  // a's memory is freed at the end of the frame
    // The allocator usually hands a's memory to the next object of its size.
    SceneObject* reused = nullptr;
    // Objects at other addresses are left alive, so the allocator cannot offer the same wrong
    // address twice.
    for (int i = 0; i < 64 && !reused; ++i)
        if (auto* c = SceneObject::Create(path); c == a) reused = c;
    if (!reused) GTEST_SKIP() << "the allocator did not reuse the destroyed object's memory";
    // A check for duplicates by address alone would mistake this object for the dead a and leave
    // it active.
    pool->Push(reused);
    EXPECT_FALSE(reused->selfActive());
    EXPECT_EQ(pool->SpareCount(path), 3u);  // a's dead handle, b and the new object
}

TEST_F(PoolManagerTest, AfterTheDisableStepANewGroupIsMade) {
    SceneObject* a = Pop("Prefabs/GameManager");
    pool->Push(a);
    pool->OnDisable();
    pool->OnEnable();
    SceneObject* b = Pop("Prefabs/GameManager");  // loaded afresh: the old pool is forgotten
    EXPECT_NE(b, a);
    pool->Push(b);
    EXPECT_EQ(PoolRoot()->childCount(), 2);  // the old group stays, a new one holds b
    EXPECT_EQ(pool->SpareCount("Prefabs/GameManager"), 1u);
}

TEST_F(PoolManagerTest, FailedLoadFailsPopAndSkipsTheCallback) {
    auto task = pool->Pop("Prefabs/Missing");
    // Loading needs both frames and real time, so each turn steps once and sleeps; 5000 turns of
    // at least 1 ms allow five seconds or more.
    for (int i = 0; i < 5000 && !task.IsCompleted(); ++i) {
        Engine::FrameLoop::Step(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_TRUE(task.IsFaulted());

    bool called = false;
    pool->Pop("Prefabs/Missing", [&](SceneObject*) { called = true; });
    SceneObject* ok = nullptr;
    // This later, valid request gives the test something to wait for, so the failed one has had
    // time to call back wrongly.
    pool->Pop("Prefabs/GameManager", [&](SceneObject* obj) { ok = obj; });
    ASSERT_TRUE(RunUntil([&] { return ok != nullptr; }));
    EXPECT_FALSE(called);
    pool->Push(nullptr);  // nothing happens
}

}  // namespace
