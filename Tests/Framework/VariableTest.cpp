/*
 * Pins down the JSON form of the Variable and Variables wrappers: an object whose single "value"
 * member holds the value or the list. The cases cover writing, reading back, defaults for absent
 * members and exceptions for wrong types, with Point standing in for a user-defined type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <corvane/framework/Entity/Variable.h>
#include <corvane/framework/Entity/Variables.h>

namespace VariableTests {
struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
// Both conversions must stay in Point's namespace, where nlohmann::json finds them by
// argument-dependent lookup.
void to_json(nlohmann::json& j, const Point& p) { j = {{"x", p.x}, {"y", p.y}}; }
void from_json(const nlohmann::json& j, Point& p) {
    // An absent coordinate reads as 0, so {"x":1} becomes {1, 0}.
    p.x = j.value("x", 0);
    p.y = j.value("y", 0);
}
}  // namespace VariableTests

using Corvane::Variable;
using Corvane::Variables;
using VariableTests::Point;

TEST(VariableTest, JsonFormIsOneValueMember) {
    EXPECT_EQ(nlohmann::json(Variable<int>(5)).dump(), R"({"value":5})");
    EXPECT_EQ(nlohmann::json(Variable<std::string>("存档")).dump(), "{\"value\":\"存档\"}");
    EXPECT_EQ(nlohmann::json(Variables<int>({1, 2})).dump(), R"({"value":[1,2]})");
    EXPECT_EQ(nlohmann::json(Variables<int>()).dump(), R"({"value":[]})");
    EXPECT_EQ(nlohmann::json(Variable<Point>({1, 2})).dump(), R"({"value":{"x":1,"y":2}})");
}

TEST(VariableTest, RoundTripAndDefaults) {
    auto back = nlohmann::json::parse(R"({"value":{"x":3,"y":4}})").get<Variable<Point>>();
    EXPECT_EQ(back.value, (Point{3, 4}));
    auto list = nlohmann::json::parse(R"({"value":[{"x":1},{"y":2}]})").get<Variables<Point>>();
    EXPECT_EQ(list.value, (std::vector<Point>{{1, 0}, {0, 2}}));
    EXPECT_EQ(Variable<int>().value, 0);
    // An absent "value" is not an error: it gives 0 or an empty list.
    EXPECT_EQ(nlohmann::json::parse("{}").get<Variable<int>>().value, 0);
    EXPECT_TRUE(nlohmann::json::parse("{}").get<Variables<int>>().value.empty());
}

TEST(VariableTest, WrongFormIsAnError) {
    EXPECT_THROW((void)nlohmann::json::parse(R"({"value":"x"})").get<Variable<int>>(), nlohmann::json::exception);
    // An array is refused outright, unlike the empty object above, which gives the default.
    EXPECT_THROW((void)nlohmann::json::parse("[1]").get<Variable<int>>(), nlohmann::json::exception);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"value":3})").get<Variables<int>>(), nlohmann::json::exception);
}
