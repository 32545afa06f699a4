#include <stdexcept>
#include <vector>

#include <corvane/framework/CoreKit/EventManager.h>
#include <corvane/framework/CoreKit/GlobalManager.h>
#include "FrameworkFixture.h"
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/SceneObject.h>

using namespace Corvane;
using Corvane::Interface::IEvent;

namespace {

// An aggregate with an empty base, so in Damage{{}, 3} the inner braces initialise the base and 3
// is the amount.
struct Damage : IEvent<> {
    int amount = 0;
};
struct Heal : IEvent<> {
    int amount = 0;
};

// Can listen for both events, but gets only those it has been registered for. The hook runs after
// the event is recorded, so an event shows in seen even if the hook throws or removes the
// listener.
struct Recorder : IEvent<Damage>, IEvent<Heal> {
    std::vector<std::string> seen;
    std::function<void()> onDamage;
    void Execute(Damage d) override {
        seen.push_back("damage " + std::to_string(d.amount));
        if (onDamage) onDamage();
    }
    void Execute(Heal h) override { seen.push_back("heal " + std::to_string(h.amount)); }
};

class EventManagerTest : public FrameworkTest {
protected:
    Core::EventManager& events() { return *GlobalManager::Event(); }
};

// A listener whose life is tied to a scene object, so it can vanish while still registered.
class ListeningBehaviour : public Engine::Behaviour, public IEvent<Damage> {
public:
    int hits = 0;
    void Execute(Damage) override { ++hits; }
};

}  // namespace

TEST_F(EventManagerTest, InvokeWithoutListenersCreatesNothing) {
    events().Invoke(Damage{{}, 3});
    // Only Listen makes an entry for a type; invoking or looking up an unknown type leaves the
    // manager empty.
    EXPECT_EQ(events().typeCount(), 0u);
    EXPECT_EQ(events().Find<Damage>(), nullptr);
}

TEST_F(EventManagerTest, ListeningTwiceCallsTwiceAndRemoveTakesOne) {
    Recorder r;
    events().Listen<Damage>(&r);
    events().Listen<Damage>(&r);
    events().Invoke(Damage{{}, 1});
    EXPECT_EQ(r.seen.size(), 2u);
    // Of the two registrations only one goes, so the next invoke still arrives once.
    events().Remove<Damage>(&r);
    r.seen.clear();
    events().Invoke(Damage{{}, 1});
    EXPECT_EQ(r.seen.size(), 1u);
    events().Remove<Damage>(&r);
    events().Remove<Damage>(&r);                  // absent: nothing
    EXPECT_NE(events().Find<Damage>(), nullptr);  // the entry stays
}

TEST_F(EventManagerTest, TypesWithTheSameFieldsAreSeparate) {
    Recorder r;
    events().Listen<Heal>(&r);
    // Recorder could handle Damage, but it was registered for Heal alone.
    events().Invoke(Damage{{}, 5});
    events().Invoke(Heal{{}, 7});
    EXPECT_EQ(r.seen, (std::vector<std::string>{"heal 7"}));
}

TEST_F(EventManagerTest, ListenerRemovingItselfRunsOnceInThatInvoke) {
    Recorder a, b;
    // Changes the listener list in the middle of the invoke. The listener after it must still be
    // called, so b sees both events and a only the first.
    a.onDamage = [&] { events().Remove<Damage>(&a); };
    events().Listen<Damage>(&a);
    events().Listen<Damage>(&b);
    events().Invoke(Damage{{}, 1});
    events().Invoke(Damage{{}, 2});
    EXPECT_EQ(a.seen, (std::vector<std::string>{"damage 1"}));
    EXPECT_EQ(b.seen, (std::vector<std::string>{"damage 1", "damage 2"}));
}

TEST_F(EventManagerTest, ThrowingListenerStopsTheInvokeAndReachesTheCaller) {
    Recorder a, b;
    a.onDamage = [] { throw std::runtime_error("listener failed"); };
    events().Listen<Damage>(&a);
    events().Listen<Damage>(&b);
    EXPECT_THROW(events().Invoke(Damage{{}, 1}), std::runtime_error);
    // b was registered after a, so it is never reached once a throws.
    EXPECT_TRUE(b.seen.empty());
}

TEST_F(EventManagerTest, DisableStepDropsEveryListener) {
    Recorder r;
    events().Listen<Damage>(&r);
    events().OnDisable();
    events().Invoke(Damage{{}, 1});
    EXPECT_TRUE(r.seen.empty());
    // The manager can be used again after the disable step, starting with no listeners.
    events().Listen<Damage>(&r);
    events().Invoke(Damage{{}, 1});
    EXPECT_EQ(r.seen.size(), 1u);
}

TEST_F(EventManagerTest, DestroyedBehaviourListenerIsSkipped) {
    auto* listener = Engine::SceneObject::Create("L")->AddComponent<ListeningBehaviour>();
    events().Listen<Damage>(listener);
    events().Invoke(Damage{});
    EXPECT_EQ(listener->hits, 1);
    // The listener is destroyed without being removed from the events first, so its registration
    // is still there at the next invoke.
    Engine::Object::Destroy(listener->sceneObject());
    Engine::FrameLoop::Step(0.1);  // frees it
    events().Invoke(Damage{});     // must not touch freed memory
}
