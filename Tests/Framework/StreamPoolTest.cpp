#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include <corvane/framework/UtilsKit/StreamPool.h>

using namespace Corvane;

namespace {
struct Plain {
    int value = 0;
};
// The virtual destructor is required because derived objects are deleted through a pointer to this
// type; it also makes the dynamic_cast checks possible.
struct Base {
    virtual ~Base() = default;
};
struct Derived : Base {};
// Used by one test only: its check that no pool exists yet holds only while nothing else has
// pushed this type.
struct Unpooled {};
// An abstract base, as the states of a state machine are pooled behind one static type.
struct Shape {
    virtual ~Shape() = default;
    virtual int Sides() const = 0;
};
struct Triangle final : Shape {
    int Sides() const override { return 3; }
};
struct Square final : Shape {
    int Sides() const override { return 4; }
};
}  // namespace

TEST(Pool, DuplicatePushIsHeldOnceAndPopsOldestFirst) {
    Pool<Plain> pool;
    auto a = std::make_unique<Plain>();
    auto b = std::make_unique<Plain>();
    Plain* rawA = a.get();
    Plain* rawB = b.get();
    EXPECT_TRUE(pool.Push(std::move(a)));
    EXPECT_TRUE(pool.Push(std::move(b)));
    // Two unique_ptrs now claim one object. The refused one must not delete it, or the pool would
    // hold freed memory; the count stays at 2.
    EXPECT_FALSE(pool.Push(std::unique_ptr<Plain>(rawA)));  // the same object again
    EXPECT_EQ(pool.count(), 2u);
    EXPECT_EQ(pool.Pop().get(), rawA);
    EXPECT_EQ(pool.Pop().get(), rawB);
    // An empty pool builds a new object, which is not counted as held.
    auto fresh = pool.Pop();
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(pool.count(), 0u);
}

// Many spares through growth and ring wrap-around, against a plain model: the oldest comes out
// first and every spare (however it landed in the address set) is recognised as a duplicate.
TEST(Pool, StaysOldestFirstAndRefusesDuplicatesThroughGrowthAndWrap) {
    Pool<Plain> pool;
    std::deque<Plain*> model;
    std::vector<std::unique_ptr<Plain>> out;
    std::mt19937 random(7);
    for (int i = 0; i < 600; ++i) out.push_back(std::make_unique<Plain>());
    for (int round = 0; round < 4000; ++round) {
        const bool push = !out.empty() && (model.empty() || random() % 3 != 0);
        if (push) {
            const std::size_t pick = random() % out.size();
            Plain* raw = out[pick].get();
            ASSERT_TRUE(pool.Push(std::move(out[pick])));
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(pick));
            model.push_back(raw);
            // A spare chosen at random is pushed again: refused, still held once.
            Plain* again = model[random() % model.size()];
            ASSERT_FALSE(pool.Push(std::unique_ptr<Plain>(again)));
        } else {
            auto popped = pool.Pop();
            ASSERT_EQ(popped.get(), model.front());
            model.pop_front();
            out.push_back(std::move(popped));
        }
        ASSERT_EQ(pool.count(), model.size());
    }
}

TEST(StreamPool, PopWithoutPoolCreatesNoPoolAndKeepsState) {
    auto obj = StreamPool::Pop<Unpooled>();
    EXPECT_NE(obj, nullptr);
    EXPECT_EQ(StreamPool::Streams().count(typeid(Unpooled)), 0u);
    StreamPool::Push(std::move(obj));
    EXPECT_EQ(StreamPool::Streams().count(typeid(Unpooled)), 1u);

    auto plain = StreamPool::Pop<Plain>();
    plain->value = 42;
    Plain* raw = plain.get();
    StreamPool::Push(std::move(plain));
    auto again = StreamPool::Pop<Plain>();
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->value, 42);  // the pool never resets
}

TEST(StreamPool, KeyedObjectsComeBackOnlyThroughTheSameKey) {
    std::unique_ptr<Base> state = std::make_unique<Derived>();
    Base* raw = state.get();
    // The key is passed apart from the static type, so the object is filed under Derived although
    // its pointer type is Base.
    StreamPool::Push<Base>(std::move(state), typeid(Derived));
    EXPECT_NE(StreamPool::Pop<Base>().get(), raw);  // unkeyed form: a fresh Base
    auto keyed = StreamPool::Pop<Base, Derived>();
    EXPECT_EQ(keyed.get(), raw);
    EXPECT_NE(dynamic_cast<Derived*>(keyed.get()), nullptr);
    // The key is empty by now, so the factory supplies the object.
    auto made = StreamPool::Pop<Base>(typeid(Derived), [] { return new Derived(); });
    EXPECT_NE(dynamic_cast<Derived*>(made.get()), nullptr);
}

TEST(Pool, AbstractBaseHoldsDerivedObjectsAndGivesNullWhenEmpty) {
    Pool<Shape> pool(std::make_unique<Triangle>());
    EXPECT_TRUE(pool.Push(std::make_unique<Square>()));
    // The object given to the constructor is held first, so the Triangle with 3 sides comes out
    // before the Square.
    EXPECT_EQ(pool.Pop()->Sides(), 3);
    EXPECT_EQ(pool.Pop()->Sides(), 4);
    EXPECT_EQ(pool.Pop(), nullptr);  // nothing to build a fresh abstract object from
}

TEST(StreamPool, KeyedPoolsOfAnAbstractBaseKeepEachRunTimeTypeApart) {
    std::unique_ptr<Shape> triangle = std::make_unique<Triangle>();
    std::unique_ptr<Shape> square = std::make_unique<Square>();
    Shape* rawTriangle = triangle.get();
    Shape* rawSquare = square.get();
    StreamPool::Push<Shape>(std::move(triangle), typeid(Triangle));
    StreamPool::Push<Shape>(std::move(square), typeid(Square));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((StreamPool::Pop<Shape, Square>().get()), rawSquare);
    // Getting the pooled address back shows that the factory is not used while the key still holds
    // an object.
    EXPECT_EQ((StreamPool::Pop<Shape>(typeid(Triangle), [] { return new Triangle(); }).get()), rawTriangle);
    // Both keys are empty now: fresh objects of the key type.
    EXPECT_EQ((StreamPool::Pop<Shape, Triangle>()->Sides()), 3);
    EXPECT_EQ((StreamPool::Pop<Shape>(typeid(Square), [] { return new Square(); })->Sides()), 4);
}
