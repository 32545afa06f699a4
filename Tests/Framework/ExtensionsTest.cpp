#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <corvane/framework/Inject/Extensions.h>
#include <corvane/framework/BaseKit/UILayer.h>
#include <corvane/framework/BaseKit/UIState.h>

namespace ExtensionsTests {
// Declared and registered out of numeric order, with gaps and a negative value, so cycling by
// declaration order or by adding one would fail.
enum class Sparse : std::int8_t { Mid = 0, High = 7, Low = -3 };
ENGINE_ENUM(Sparse, Mid, High, Low)
enum Plain { First, Second, Third };
ENGINE_ENUM(Plain, First, Second, Third)
}  // namespace ExtensionsTests

using namespace ExtensionsTests;

TEST(ExtensionsTest, ColourMarkup) {
    struct Case {
        std::string got, want;
    };
    // The number is written as upper-case hex padded to at least six digits: 255 gives 0000FF,
    // seven digits stay uncut, and -1 shows its 32-bit pattern FFFFFFFF.
    const Case cases[] = {
        {Corvane::Color("x", 255), "<color=#0000FF>x</color>"},
        {Corvane::Color("big", 0x1234567), "<color=#1234567>big</color>"},
        {Corvane::Color("neg", -1), "<color=#FFFFFFFF>neg</color>"},
        {Corvane::Red("名字"), "<color=#FF0000>名字</color>"},
        {Corvane::Green("a"), "<color=#00FF00>a</color>"},
        {Corvane::Yellow("a"), "<color=#FFFF00>a</color>"},
        {Corvane::Orange("a"), "<color=#FFAA00>a</color>"},
        {Corvane::Pink("a"), "<color=#FFAACC>a</color>"},
        {Corvane::Blue("a"), "<color=#00CCFF>a</color>"},
        {Corvane::Sky(""), "<color=#00FFFF></color>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ExtensionsTest, EnumCyclingFollowsNumericOrderAndWraps) {
    // Numeric order: Low(-3), Mid(0), High(7).
    EXPECT_EQ(Corvane::ToNext(Sparse::Low), Sparse::Mid);
    EXPECT_EQ(Corvane::ToNext(Sparse::Mid), Sparse::High);
    // High is the numerically largest value, so the next one wraps to the smallest.
    EXPECT_EQ(Corvane::ToNext(Sparse::High), Sparse::Low);
    EXPECT_EQ(Corvane::ToLast(Sparse::Low), Sparse::High);
    EXPECT_EQ(Corvane::ToLast(Sparse::High), Sparse::Mid);
    EXPECT_EQ(Corvane::ToNext(Third), First);
    EXPECT_EQ(Corvane::ToLast(First), Third);
    // Not an enumerator: counts as position -1.
    EXPECT_EQ(Corvane::ToNext(static_cast<Sparse>(5)), Sparse::Low);
    // From position -1 a step back falls below the first position and wraps to the last, High,
    // while a step forward lands on position 0, Low.
    EXPECT_EQ(Corvane::ToLast(static_cast<Sparse>(5)), Sparse::High);
}

TEST(ExtensionsTest, IsEmpty) {
    // The cast gives the null pointer a string type; null counts as empty and is not read.
    EXPECT_TRUE(Corvane::IsEmpty(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(Corvane::IsEmpty(""));
    EXPECT_TRUE(Corvane::IsEmpty(std::string()));
    EXPECT_FALSE(Corvane::IsEmpty("a"));
}

TEST(ExtensionsTest, FrameworkEnumsCycle) {
    EXPECT_EQ(Corvane::ToNext(Corvane::UIState::DontDestroy), Corvane::UIState::Common);
    EXPECT_EQ(Corvane::ToLast(Corvane::UILayer::Bottom), Corvane::UILayer::Ignore);
    EXPECT_EQ(Engine::GetEnumInfo<Corvane::UILayer>().Name(Corvane::UILayer::Height), "Height");
}
