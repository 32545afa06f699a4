/*
 * Checks run-time type information: lookup by name, base and mark, field access, method calls,
 * creation, casts, JSON and enum names. The sample types describe their members in a static
 * Reflect function, and the ENGINE_TYPE lines register them under an assembly name together with
 * their bases. The tests then start from a Type, or from Engine::Ref, which pairs an object's
 * address with its registered type. Many expectations hang on the exact layout, registration order
 * and assembly of the samples, so a type added to an assembly queried with GetTypes can change the
 * expected lists.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include <corvane/platform/Reflection/Enum.h>
#include <corvane/platform/Reflection/Reflection.h>

namespace ReflectionTests {

class IShape {
public:
    // Makes the interface polymorphic, which the dynamic_cast back to Square in the CreateInstance
    // test requires.
    virtual ~IShape() = default;
};

class Base {
public:
    // Without a virtual function a Base& would carry no run-time type, and Engine::Ref could not
    // find the Square behind it.
    virtual ~Base() = default;
    int visible = 1;

    // Being a member, this function may name the private hidden and Ping. Only hidden is marked
    // Private, so derived types leave it out of their field lists while Ping stays callable
    // through them.
    static void Reflect(Engine::TypeBuilder<Base>& type) {
        type.Field("visible", &Base::visible)
            .Field("hidden", &Base::hidden, Engine::MemberAccess::Private)
            .Method("Ping", &Base::Ping);
    }
    // Counts the calls of Ping, so a test can tell that an invocation reached the right object.
    int pings = 0;

private:
    void Ping() { ++pings; }
    int hidden = 2;
};

// A second base before Base makes the Base subobject sit at a non-zero offset.
class Padding {
public:
    virtual ~Padding() = default;
    double pad[3] = {};
};

// Padding is not named in the registration, so reflection knows Square only as a Base and an
// IShape. Both lie behind Padding in the object, and a cast that kept the address unchanged would
// read Padding's bytes instead.
class Square : public Padding, public Base, public IShape {
public:
    static void Reflect(Engine::TypeBuilder<Square>& type) {
        type.Field("side", &Square::side, Engine::InjectAttribute("Side"))
            .Field("id", &Square::id, Engine::KeyAttribute())
            .Field("tags", &Square::tags)
            .Method("Grow", &Square::Grow)
            .Method("Area", &Square::Area);
    }
    float side = 1.5f;
    std::string id = "sq";
    std::vector<int> tags;

    // An argument for this method must arrive as a std::any holding exactly a float; an int is
    // refused rather than converted.
    void Grow(float by) { side += by; }
    float Area() { return side * side; }
};

// A mark defined by the tests, to show that attributes are not limited to the engine's own and
// keep their content.
class Serves : public Engine::Attribute {
public:
    // Inside the initializer the name in std::move means the parameter, which hides the field of
    // the same name.
    explicit Serves(std::string what) : what(std::move(what)) {}
    std::string what;
};

// Declares its interface for itself and every class derived from it.
class Abstract : public IShape {
public:
    using ReflectedBases = Engine::Bases<IShape>;

    // Attribute on the builder itself marks the class, whereas marks passed to Field belong to
    // that field.
    static void Reflect(Engine::TypeBuilder<Abstract>& type) { type.Attribute(Serves("shapes")); }

public:
    virtual void Draw() = 0;
};

// The pointer is a registered field all the same, so writing a Row to JSON has to leave it out
// instead of failing.
struct Row {
    int key = 0;
    Square* unsaved = nullptr;  // pointers have no JSON form
    static void Reflect(Engine::TypeBuilder<Row>& type) {
        type.Field("key", &Row::key, Engine::KeyAttribute()).Field("unsaved", &Row::unsaved);
    }
};

// Holds another registered record by value, which makes its JSON an object within an object.
struct Outer {
    Row inner;
    int count = 0;
    static void Reflect(Engine::TypeBuilder<Outer>& type) {
        type.Field("inner", &Outer::inner).Field("count", &Outer::count);
    }
};

// Reaches IShape only through its registered base Square (which names it) and through Abstract's
// declaration; Padding and Square's Base sit in front, so every cast moves the pointer.
class Tile : public Square {};
// Its registration names only Abstract; the link on to IShape comes from Abstract's
// ReflectedBases. Overriding Draw makes it concrete, so the test can create one.
class Blob : public Padding, public Abstract {
public:
    void Draw() override {}
};
// Derives from IShape but never says so: the registry does not know it is one.
class Silent : public Padding, public IShape {};

// The values are deliberately out of step with the declaration: declared order is Idle, Run, Stop,
// while order by value is Idle 0, Stop 2, Run 5.
enum class Phase : int { Idle = 0, Run = 5, Stop = 2 };
ENGINE_ENUM(Phase, Idle, Run, Stop)

}  // namespace ReflectionTests

// The string is the assembly, not a name prefix: Outer sits in "ReflectionTests.Other" yet its
// full name is "ReflectionTests.Outer", taken from its C++ namespace. The types after the first
// are its registered bases. Square lists Base ahead of IShape, and BaseType() is expected to give
// Base.
ENGINE_TYPE("ReflectionTests", ReflectionTests::Base);
ENGINE_TYPE("ReflectionTests", ReflectionTests::Square, ReflectionTests::Base, ReflectionTests::IShape);
ENGINE_TYPE("ReflectionTests", ReflectionTests::Abstract);
ENGINE_TYPE("ReflectionTests", ReflectionTests::Row);
ENGINE_TYPE("ReflectionTests.Other", ReflectionTests::Outer);
// These have an assembly of their own so that the IShape query on "ReflectionTests" still finds
// exactly two types.
ENGINE_TYPE("ReflectionTests.Bases", ReflectionTests::Tile, ReflectionTests::Square);
ENGINE_TYPE("ReflectionTests.Bases", ReflectionTests::Blob, ReflectionTests::Abstract);
ENGINE_TYPE("ReflectionTests.Bases", ReflectionTests::Silent);

using namespace ReflectionTests;
using Engine::Reflection;

TEST(ReflectionTest, NamesAssemblyAndBase) {
    const Engine::Type* square = Reflection::TypeOf<Square>();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->FullName(), "ReflectionTests.Square");
    EXPECT_EQ(square->Name(), "Square");
    EXPECT_EQ(square->BaseType(), Reflection::TypeOf<Base>());
    const Engine::Assembly* assembly = Reflection::GetAssembly("ReflectionTests");
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(square->GetAssembly(), assembly);
    EXPECT_EQ(assembly->GetType("ReflectionTests.Row"), Reflection::TypeOf<Row>());
    EXPECT_EQ(Reflection::GetAssembly("Missing"), nullptr);
    EXPECT_EQ(Reflection::FindType("ReflectionTests.Outer"), Reflection::TypeOf<Outer>());
    // The leading :: is dropped and the others become dots, inside template arguments too.
    EXPECT_EQ(Reflection::DottedName("::A::B<C::D>"), "A.B<C.D>");
}

TEST(ReflectionTest, GetTypesFindsInterfacesAndAbstractTypesInOrder) {
    auto shapes = Reflection::GetTypes<IShape>(Reflection::GetAssembly("ReflectionTests"));
    // Square comes before Abstract because it is registered first. Abstract is listed although it
    // cannot be created, so callers of GetTypes must check IsAbstract or expect null from
    // CreateInstance.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], Reflection::TypeOf<Square>());
    EXPECT_EQ(shapes[1], Reflection::TypeOf<Abstract>());
    EXPECT_TRUE(Reflection::GetTypes<IShape>(nullptr).empty());
    EXPECT_TRUE(Reflection::TypeOf<Abstract>()->IsAbstract());
    EXPECT_EQ(Reflection::TypeOf<Abstract>()->CreateInstance<IShape>(), nullptr);
}

TEST(ReflectionTest, InheritedFieldsSkipBasePrivatesAndAdjustPointers) {
    const Engine::Type* square = Reflection::TypeOf<Square>();
    std::vector<std::string> names;
    for (const auto* field : square->GetFields()) names.push_back(field->Name());
    // A type's own fields come first in Reflect order, then the inherited ones. The hidden field
    // is missing here but can still be fetched from Base itself.
    EXPECT_EQ(names, (std::vector<std::string>{"side", "id", "tags", "visible"}));
    EXPECT_NE(Reflection::TypeOf<Base>()->GetField("hidden"), nullptr);

    Square s;
    s.visible = 7;
    auto ref = Engine::Ref(static_cast<Base&>(s));  // run-time type, most-derived pointer
    EXPECT_EQ(ref.type, square);
    const auto* visible = square->GetField("visible");
    ASSERT_NE(visible->Get<int>(ref), nullptr);
    EXPECT_EQ(*visible->Get<int>(ref), 7);
    visible->SetValue(ref, std::any(9));
    EXPECT_EQ(s.visible, 9);
    EXPECT_EQ(visible->Get<float>(ref), nullptr);
    // The literal 1.0 is a double and the field an int; the std::any must hold the exact field
    // type, as no number conversion takes place. Reading with the wrong type gives null instead of
    // throwing.
    EXPECT_THROW(visible->SetValue(ref, std::any(1.0)), std::bad_any_cast);
}

TEST(ReflectionTest, UnregisteredSubclassIsSeenThroughItsRegisteredStaticType) {
    struct Local : Square {};
    Local l;
    l.side = 4.0f;
    auto ref = Engine::Ref(static_cast<Square&>(l));
    // The run-time type Local has no registration, so the reference falls back to the static type
    // it was made from.
    EXPECT_EQ(ref.type, Reflection::TypeOf<Square>());
    EXPECT_FLOAT_EQ(*ref.type->GetField("side")->Get<float>(ref), 4.0f);
    IShape& shape = l;
    EXPECT_FALSE(Engine::Ref(shape));  // neither Local nor IShape is registered
}

TEST(ReflectionTest, GetFieldByMarkAndMarkContent) {
    const auto* key = Reflection::GetField<Engine::KeyAttribute>(Reflection::TypeOf<Square>());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Name(), "id");
    const auto* inject = Reflection::GetField<Engine::InjectAttribute>(Reflection::TypeOf<Square>());
    ASSERT_NE(inject, nullptr);
    EXPECT_EQ(inject->GetCustomAttribute<Engine::InjectAttribute>()->name, "Side");
    // A type without the mark and a null type both give null, so a lookup can be chained without a
    // check in between.
    EXPECT_EQ(Reflection::GetField<Engine::KeyAttribute>(Reflection::TypeOf<Base>()), nullptr);
    EXPECT_EQ(Reflection::GetField<Engine::KeyAttribute>(nullptr), nullptr);
}

TEST(ReflectionTest, MethodsByNameWithArgumentsAndResultsAlongTheBaseChain) {
    Square s;
    auto ref = Engine::Ref(s);
    const Engine::Type* square = ref.type;
    // Ping is registered on Base only; the lookup climbs the base chain and the call must move the
    // pointer to the Base part.
    ASSERT_NE(square->GetMethod("Ping"), nullptr);
    EXPECT_TRUE(square->GetMethod("Ping")->Invoke(ref));
    EXPECT_EQ(s.pings, 1);
    std::any arg = 0.5f;
    EXPECT_TRUE(square->GetMethod("Grow")->Invoke(ref, {&arg, 1}));
    // 1.5 + 0.5 = 2.0. Both refused calls below leave this untouched, which the area of 2.0 * 2.0
    // = 4.0 confirms.
    EXPECT_FLOAT_EQ(s.side, 2.0f);
    std::any wrong = 1;  // int, not float: refused, no call
    EXPECT_FALSE(square->GetMethod("Grow")->Invoke(ref, {&wrong, 1}));
    EXPECT_FALSE(square->GetMethod("Grow")->Invoke(ref));
    std::any area;
    EXPECT_TRUE(square->GetMethod("Area")->Invoke(ref, {}, &area));
    EXPECT_FLOAT_EQ(std::any_cast<float>(area), 4.0f);
    EXPECT_EQ(square->GetMethod("Missing"), nullptr);
}

TEST(ReflectionTest, ClassMarks) {
    const auto* mark = Reflection::TypeOf<Abstract>()->GetCustomAttribute<Serves>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->what, "shapes");
    // Square shares the interface IShape with Abstract but does not derive from it, so it does not
    // get the mark.
    EXPECT_EQ(Reflection::TypeOf<Square>()->GetCustomAttribute<Serves>(), nullptr);
}

TEST(ReflectionTest, CreateInstanceReturnsTheRequestedBase) {
    auto shape = Reflection::TypeOf<Square>()->CreateInstance<IShape>();
    ASSERT_NE(shape, nullptr);
    EXPECT_NE(dynamic_cast<Square*>(shape.get()), nullptr);
    EXPECT_EQ(Reflection::TypeOf<Row>()->CreateInstance<IShape>(), nullptr);
}

TEST(ReflectionTest, JsonRoundTripKeepsAbsentFieldsAndNestsRecords) {
    Square s;
    s.tags = {1, 2};
    auto json = Reflection::ToJson(Engine::Ref(s));
    EXPECT_EQ(json["side"], 1.5f);
    EXPECT_EQ(json["tags"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(json["visible"], 1);

    Square t;
    t.id = "kept";
    // The id is absent from this JSON and must keep its value instead of being reset to the
    // default "sq".
    Reflection::FromJson(Engine::Ref(t), nlohmann::json{{"side", 3.0}, {"tags", {4}}});
    EXPECT_FLOAT_EQ(t.side, 3.0f);
    EXPECT_EQ(t.tags, std::vector<int>{4});
    EXPECT_EQ(t.id, "kept");

    Outer o;
    o.inner.key = 42;
    auto nested = Reflection::ToJson(Engine::Ref(o));
    // An exact comparison: it also proves that the pointer field unsaved left no key behind, not
    // even a null.
    EXPECT_EQ(nested, (nlohmann::json{{"inner", {{"key", 42}}}, {"count", 0}}));
    Outer back;
    Reflection::FromJson(Engine::Ref(back), nested);
    EXPECT_EQ(back.inner.key, 42);
    EXPECT_THROW(Reflection::FromJson(Engine::Ref(back), nlohmann::json{{"count", "x"}}), nlohmann::json::exception);
}

TEST(ReflectionTest, EnumFieldsGiveTheirNumber) {
    const auto* key = Reflection::TypeOf<Row>()->GetField("key");
    Row r;
    r.key = -3;
    EXPECT_EQ(key->GetIntegral(Engine::Ref(r)), -3);
    EXPECT_FALSE(Reflection::TypeOf<Square>()->GetField("id")->GetIntegral(Engine::Ref(r)).has_value());
}

TEST(ReflectionTest, EnumInfoKeepsDeclarationOrderAndSortsByValue) {
    const auto& info = Engine::GetEnumInfo<Phase>();
    ASSERT_EQ(info.Entries().size(), 3u);
    EXPECT_EQ(info.Entries()[1].name, "Run");
    // Index 1 is Run (5) in declared order but Stop (2) once sorted by value.
    EXPECT_EQ(info.Sorted()[1].value, Phase::Stop);
    EXPECT_EQ(info.Name(Phase::Stop), "Stop");
    // No enumerator has the value 9, so the name is the number as text. The cast is well defined
    // because the enum fixes int as its underlying type.
    EXPECT_EQ(info.Name(static_cast<Phase>(9)), "9");
}

TEST(ReflectionTest, BasesAreFollowedThroughRegisteredAndDeclaredLinks) {
    const auto* assembly = Reflection::GetAssembly("ReflectionTests.Bases");
    auto shapes = Reflection::GetTypes<IShape>(assembly);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], Reflection::TypeOf<Tile>());
    EXPECT_EQ(shapes[1], Reflection::TypeOf<Blob>());
    EXPECT_TRUE(Reflection::TypeOf<Tile>()->IsAssignableTo<Base>());
    EXPECT_TRUE(Reflection::TypeOf<Tile>()->IsAssignableTo<Tile>());
    EXPECT_FALSE(Reflection::TypeOf<Tile>()->IsAssignableTo<Abstract>());
    // In C++ the conversion exists, but assignability follows registered and declared links only.
    EXPECT_FALSE(Reflection::TypeOf<Silent>()->IsAssignableTo<IShape>());

    Tile tile;
    Blob blob;
    // The static_cast on the right is the compiler's own pointer adjustment, which the registry
    // has to match at run time. An unrelated target or a null object gives null.
    EXPECT_EQ(Reflection::TypeOf<Tile>()->Cast<IShape>(&tile), static_cast<IShape*>(&tile));
    EXPECT_EQ(Reflection::TypeOf<Tile>()->Cast<Base>(&tile), static_cast<Base*>(&tile));
    EXPECT_EQ(Reflection::TypeOf<Blob>()->Cast<IShape>(&blob), static_cast<IShape*>(&blob));
    EXPECT_EQ(Reflection::TypeOf<Blob>()->Cast<Abstract>(&blob), static_cast<Abstract*>(&blob));
    EXPECT_EQ(Reflection::TypeOf<Blob>()->Cast<Base>(&blob), nullptr);
    EXPECT_EQ(Reflection::TypeOf<Blob>()->Cast<IShape>(nullptr), nullptr);

    // Inherited fields are reached through the registered base chain with the right offset.
    tile.side = 4.0f;
    EXPECT_EQ(Reflection::TypeOf<Tile>()->GetField("side")->GetValue(Engine::Ref(tile)).type(), typeid(float));
    EXPECT_EQ(std::any_cast<float>(Reflection::TypeOf<Tile>()->GetField("side")->GetValue(Engine::Ref(tile))), 4.0f);
    // The field visible is two links up, from Tile to Square to Base, and still holds its default
    // of 1.
    EXPECT_EQ(std::any_cast<int>(Reflection::TypeOf<Tile>()->GetField("visible")->GetValue(Engine::Ref(tile))), 1);
}
