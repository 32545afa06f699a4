/*
 * Checks which entries a callback list treats as equal, and what happens when the list changes
 * while it runs or is used from several threads. Callbacks append numbers to one shared vector, so
 * a test can read from it which of them ran and in what order. The fixture clears that vector
 * before each test.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <corvane/platform/CallbackList.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>
#include "PlatformFixture.h"

using namespace Engine;

namespace {

std::vector<int> calls;
void One() { calls.push_back(1); }
void Two() { calls.push_back(2); }

struct Listener {
    int id;
    void Hit() { calls.push_back(id); }
    // The negative id tells this method apart from Hit on the same object.
    void Other() { calls.push_back(-id); }
};

class Counter : public Behaviour {
public:
    int hits = 0;
    void Hit() { ++hits; }
};

class CallbackListTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        calls.clear();
    }
};

}  // namespace

TEST_F(CallbackListTest, RemoveTakesTheMostRecentEqualEntry) {
    CallbackList<> list;
    list += One;
    list += Two;
    list += One;
    list -= One;
    list.Invoke();
    // Removing the first One instead would have left 2, 1.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_FALSE(list.Remove(Delegate<>([] {})));
}

TEST_F(CallbackListTest, MemberDelegatesCompareByObjectAndMethod) {
    Listener a{10}, b{20};
    CallbackList<> list;
    list += Delegate<>(&a, &Listener::Hit);
    list += Delegate<>(&b, &Listener::Hit);
    list += Delegate<>(&a, &Listener::Other);
    EXPECT_TRUE(list.Remove(Delegate<>(&a, &Listener::Hit)));
    EXPECT_FALSE(list.Remove(Delegate<>(&a, &Listener::Hit)));
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{20, -10}));
}

TEST_F(CallbackListTest, LambdaIdentity) {
    int owner = 0;
    CallbackList<int> list;
    // An owner and a number identify the delegate, and the lambda's body plays no part: the
    // removal below passes an empty body with the same pair and still matches. Invoke(3) then
    // gives 3 * 10 and 3 * 100.
    list += Delegate<int>(
        &owner, [](int v) { calls.push_back(v); }, 1);
    list += Delegate<int>(
        &owner, [](int v) { calls.push_back(v * 10); }, 2);
    EXPECT_TRUE(list.Remove(Delegate<int>(
        &owner, [](int) {}, 1)));
    Delegate<int> fresh([](int v) { calls.push_back(v * 100); });
    list += fresh;
    // Without an owner, a new delegate matches nothing in the list. To remove such an entry, keep
    // the delegate that was added, as with fresh.
    EXPECT_FALSE(list.Remove(Delegate<int>([](int) {})));
    list.Invoke(3);
    EXPECT_EQ(calls, (std::vector<int>{30, 300}));
    EXPECT_TRUE(list.Remove(fresh));
}

TEST_F(CallbackListTest, ChangesDuringARunApplyFromTheNextRun) {
    CallbackList<> list;
    Delegate<> second(&calls, [] { calls.push_back(2); });
    Delegate<> third(
        &calls, [] { calls.push_back(3); }, 3);
    list += Delegate<>(
        &calls,
        [&] {
            calls.push_back(1);
            // The entry is taken out while the list is running, yet it still runs this time.
            list -= second;
            list += third;
        },
        1);
    list += second;
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));  // the third added during this run waits too
    // The first entry and two copies of the third: both runs added one, and equal entries are not
    // merged.
    EXPECT_EQ(list.count(), 3u);
}

TEST_F(CallbackListTest, DestroyedBehaviourIsNeverCalled) {
    auto* counter = SceneObject::Create("C")->AddComponent<Counter>();
    CallbackList<> list;
    list += Delegate<>(counter, &Counter::Hit);
    list += Delegate<>(counter, [counter] { counter->Hit(); });  // object identity: guarded too
    list.Invoke();
    EXPECT_EQ(counter->hits, 2);
    Object::Destroy(counter->sceneObject());
    FrameLoop::Step(0.1);  // memory freed here
    list.Invoke();         // must not touch it
    // Entries of a destroyed object are skipped, not removed, so the count stays at 2.
    EXPECT_EQ(list.count(), 2u);
}

TEST_F(CallbackListTest, ConcurrentAddAndRemoveLoseNothing) {
    CallbackList<> list;
    constexpr int THREADS = 4, PER_THREAD = 200;
    // Sized in full beforehand, so the addresses the delegates hold stay valid.
    std::vector<Listener> listeners(THREADS * PER_THREAD);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) list += Delegate<>(&listeners[t * PER_THREAD + i], &Listener::Hit);
            // Takes out every second entry this thread added, 100 of its 200, which leaves 4 * 100
            // = 400 in the end.
            for (int i = 0; i < PER_THREAD; i += 2) list -= Delegate<>(&listeners[t * PER_THREAD + i], &Listener::Hit);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(list.count(), static_cast<std::size_t>(THREADS * PER_THREAD / 2));
}
