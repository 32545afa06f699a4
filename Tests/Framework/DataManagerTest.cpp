/*
 * Checks how data tables are loaded from a bundle and indexed by the key field of their rows.
 * Table types are registered in three test assemblies, one for each group of outcomes: normal and
 * skipped tables, a load that stops, and assets of the wrong table type. A test first writes the
 * bundle with WriteTables, then runs Load for one assembly, and then queries the manager with Get
 * and GetTable. Failures show up as logged warnings, so the tests count exact message texts as
 * well as looking up rows. The sample table of the game assembly is loaded without any written
 * bundle.
 */
#include <gtest/gtest.h>

#include <corvane/framework/CoreKit/DataManager.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/IO/File.h>
#include "Tests/Framework/SampleContent.h"

namespace DataTests {

using Corvane::DataTable;
using Corvane::Interface::IData;
using Engine::KeyAttribute;
using Engine::TypeBuilder;

// The values have a gap, so the 5 in the written rows can only match High by its number, not by
// its position.
enum class Rank { Low = 1, High = 5 };
// Shares the number 1 with Rank::Low, to show that an enum key is matched by its type as well as
// its value.
enum class Other { Low = 1 };

struct IntRow : IData {
    static void Reflect(TypeBuilder<IntRow>& t) {
        // The key is the second field listed, so it has to be found by its attribute and not by
        // its position.
        t.Field("text", &IntRow::text).Field("id", &IntRow::id, KeyAttribute());
    }
    int id = 0;
    std::string text;
};
struct NameRow : IData {
    static void Reflect(TypeBuilder<NameRow>& t) {
        t.Field("name", &NameRow::name, KeyAttribute()).Field("value", &NameRow::value);
    }
    std::string name;
    int value = 0;
};
struct RankRow : IData {
    static void Reflect(TypeBuilder<RankRow>& t) {
        t.Field("rank", &RankRow::rank, KeyAttribute()).Field("value", &RankRow::value);
    }
    Rank rank = Rank::Low;
    int value = 0;
};
// A 64-bit key is not one of the indexed kinds (int, string, enum), so such a table is passed over
// without a warning.
struct LongRow : IData {
    static void Reflect(TypeBuilder<LongRow>& t) { t.Field("id", &LongRow::id, KeyAttribute()); }
    std::int64_t id = 0;
};
// Its table type is registered, but WriteTables adds no asset for it.
struct MissingRow : IData {
    static void Reflect(TypeBuilder<MissingRow>& t) { t.Field("id", &MissingRow::id, KeyAttribute()); }
    int id = 0;
};
// The key is an int here while the written row holds the text "one", so reading the row fails.
struct BadRow : IData {
    static void Reflect(TypeBuilder<BadRow>& t) { t.Field("id", &BadRow::id, KeyAttribute()); }
    int id = 0;
};
// The table classes add nothing of their own, but each must be a distinct type: it is registered
// by itself and its asset carries its name.
class IntRowTable : public DataTable<IntRow> {};
class NameRowTable : public DataTable<NameRow> {};
class RankRowTable : public DataTable<RankRow> {};
class LongRowTable : public DataTable<LongRow> {};
class MissingRowTable : public DataTable<MissingRow> {};
class BadRowTable : public DataTable<BadRow> {};

// A, B, C in their own assembly, where B's rows have no key.
struct FirstRow : IData {
    static void Reflect(TypeBuilder<FirstRow>& t) { t.Field("id", &FirstRow::id, KeyAttribute()); }
    int id = 0;
};
// The id field is reflected like the others but without KeyAttribute, which is what ends the load.
struct KeylessRow : IData {
    static void Reflect(TypeBuilder<KeylessRow>& t) { t.Field("id", &KeylessRow::id); }
    int id = 0;
};
struct LastRow : IData {
    static void Reflect(TypeBuilder<LastRow>& t) { t.Field("id", &LastRow::id, KeyAttribute()); }
    int id = 0;
};
class FirstRowTable : public DataTable<FirstRow> {};
class KeylessRowTable : public DataTable<KeylessRow> {};
class LastRowTable : public DataTable<LastRow> {};

// Tables whose asset holds another table type (a stale or mixed-up bundle): their rows are not of
// the row type, so the key field cannot be read from them.
struct ForeignIntRow : IData {
    static void Reflect(TypeBuilder<ForeignIntRow>& t) { t.Field("id", &ForeignIntRow::id, KeyAttribute()); }
    int id = 0;
};
struct ForeignNameRow : IData {
    static void Reflect(TypeBuilder<ForeignNameRow>& t) { t.Field("name", &ForeignNameRow::name, KeyAttribute()); }
    std::string name;
};
class ForeignIntRowTable : public DataTable<ForeignIntRow> {};
class ForeignNameRowTable : public DataTable<ForeignNameRow> {};

}  // namespace DataTests

ENGINE_TYPE("DataTests", DataTests::IntRow);
ENGINE_TYPE("DataTests", DataTests::NameRow);
ENGINE_TYPE("DataTests", DataTests::RankRow);
ENGINE_TYPE("DataTests", DataTests::LongRow);
ENGINE_TYPE("DataTests", DataTests::MissingRow);
ENGINE_TYPE("DataTests", DataTests::BadRow);
ENGINE_TYPE("DataTests", DataTests::IntRowTable);
// Stands ahead of the name and rank tables, which can then show that a missing asset does not end
// the load.
ENGINE_TYPE("DataTests", DataTests::MissingRowTable);
ENGINE_TYPE("DataTests", DataTests::NameRowTable);
ENGINE_TYPE("DataTests", DataTests::RankRowTable);
ENGINE_TYPE("DataTests", DataTests::LongRowTable);
ENGINE_TYPE("DataTests", DataTests::BadRowTable);
// Kept in a separate assembly because the keyless row ends the whole load and would cut off
// unrelated tables.
ENGINE_TYPE("DataTests.Stop", DataTests::FirstRow);
ENGINE_TYPE("DataTests.Stop", DataTests::KeylessRow);
ENGINE_TYPE("DataTests.Stop", DataTests::LastRow);
// First, Keyless, Last must be loaded in this order: the test expects the table before the keyless
// one to be usable and the one after it to be absent.
ENGINE_TYPE("DataTests.Stop", DataTests::FirstRowTable);
ENGINE_TYPE("DataTests.Stop", DataTests::KeylessRowTable);
ENGINE_TYPE("DataTests.Stop", DataTests::LastRowTable);
ENGINE_TYPE("DataTests.Foreign", DataTests::ForeignIntRow);
ENGINE_TYPE("DataTests.Foreign", DataTests::ForeignNameRow);
ENGINE_TYPE("DataTests.Foreign", DataTests::ForeignIntRowTable);
ENGINE_TYPE("DataTests.Foreign", DataTests::ForeignNameRowTable);

namespace {

using namespace DataTests;
using Corvane::Orange;
using Corvane::Red;

// Each test starts from fresh content and picks the tables it needs by assembly name. Nothing is
// loaded until a test asks for it.
class DataManagerTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        data = Corvane::GlobalManager::Data();
    }
    // A downloaded datatable bundle (it wins over the shipped one) with the test tables.
    void WriteTables() {
        Engine::BundleWriter writer("datatable");
        // The asset name and the type written inside it are separate arguments, so that an asset
        // can hold a table of another type than its name says. The rows are inserted as ready JSON
        // under "dataList".
        auto table = [&](const char* name, const char* type, const char* rows) {
            writer.Add(name, Engine::AssetKind::DataTable,
                       std::string(R"({"type":")") + type + R"(","fields":{"dataList":)" + rows + "}}");
        };
        // Id 2 occurs twice with different texts, which shows which of the two rows is kept.
        table("IntRowTable", "DataTests.IntRowTable",
              R"([{"id":1,"text":"a"},{"id":2,"text":"b"},{"id":2,"text":"c"}])");
        table("NameRowTable", "DataTests.NameRowTable", R"([{"name":"sword","value":3},{"name":"shield","value":4}])");
        // Enum keys are written as numbers: 5 is read as Rank::High and 1 as Rank::Low.
        table("RankRowTable", "DataTests.RankRowTable", R"([{"rank":5,"value":50},{"rank":1,"value":10}])");
        table("LongRowTable", "DataTests.LongRowTable", R"([{"id":1}])");
        table("BadRowTable", "DataTests.BadRowTable", R"([{"id":"one"}])");
        table("FirstRowTable", "DataTests.FirstRowTable", R"([{"id":7}])");
        table("KeylessRowTable", "DataTests.KeylessRowTable", R"([{"id":8}])");
        table("LastRowTable", "DataTests.LastRowTable", R"([{"id":9}])");
        // The two foreign assets are crossed: the table with an int key gets rows keyed by name,
        // and the one with a string key gets rows keyed by id.
        table("ForeignIntRowTable", "DataTests.NameRowTable", R"([{"name":"sword","value":3}])");
        table("ForeignNameRowTable", "DataTests.IntRowTable", R"([{"id":1,"text":"a"}])");
        // Has to be on disk before Load, which reads the tables from this bundle.
        ASSERT_TRUE(Engine::File::WriteAtomic((persistent / "datatable").string(), writer.Finish()));
    }
    // Runs the loading task to its end, so the indexes can be queried as soon as this returns.
    void Load(const char* assembly) {
        auto task = data->LoadDataTable(Engine::Reflection::GetAssembly(assembly));
        Run(task);
    }
    Corvane::Core::DataManager* data = nullptr;
};

TEST_F(DataManagerTest, SampleTableFromTheGameAssembly) {
    auto task = data->LoadDataTable();  // no "HotUpdate" here: "Assembly-CSharp"
    Run(task);
    const auto* sword = data->Get<Game::ItemData>(2);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->name, "Sword");
    EXPECT_EQ(data->GetTable<Game::ItemData>()->size(), 3u);
    EXPECT_EQ(data->Get<Game::ItemData>(99), nullptr);
    EXPECT_EQ(data->Get<Game::ItemData>("2"), nullptr);  // another key kind finds nothing
}

TEST_F(DataManagerTest, IntStringAndEnumKeysDuplicatesAndSkippedTables) {
    WriteTables();
    Load("DataTests");
    // Duplicate key 2: the first row keeps it, one warning, two rows in the table.
    ASSERT_NE(data->Get<IntRow>(2), nullptr);
    EXPECT_EQ(data->Get<IntRow>(2)->text, "b");
    EXPECT_EQ(Count(Engine::LogLevel::Warning, Orange("IntRowTable") + " 键值重复。 键值：" + Red("2")), 1);
    auto rows = data->GetTable<IntRow>();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    // The rows keep the order of the asset: id 1 is at 0 and id 2 at 1. The text "b" shows that
    // the later duplicate "c" did not replace the first row in the list either.
    EXPECT_EQ((*rows)[1]->text, "b");

    EXPECT_EQ(data->Get<NameRow>("shield")->value, 4);
    // Rank::High is 5, the key of the row with value 50.
    EXPECT_EQ(data->Get<RankRow>(Rank::High)->value, 50);
    EXPECT_EQ(data->Get<RankRow>(Other::Low), nullptr);  // same number, other enumeration
    EXPECT_EQ(data->GetTable<RankRow>()->size(), 2u);

    // The table without an asset warns and the next one still loads.
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 " + Red("MissingRowTable") + " 数据失败\n"), 1);
    // A row of the wrong type: the table's failure warning, nothing indexed.
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 " + Red("BadRowTable") + " 数据失败\n"), 1);
    EXPECT_EQ(data->Get<BadRow>(1), nullptr);

    // A long key: no warning, no index; GetTable warns.
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "LongRow"), 0);
    EXPECT_EQ(data->Get<LongRow>(1), nullptr);
    // The result is an empty optional, not an empty list. This call logs a warning that names
    // LongRow, so the check for zero warnings has to come before it.
    EXPECT_FALSE(data->GetTable<LongRow>().has_value());
    EXPECT_EQ(Count(Engine::LogLevel::Warning, "获取 " + Red("LongRow") + " 失败！"), 1);
}

// The indexes point at the table's own rows; rows added to the table later must not move them.
TEST_F(DataManagerTest, RowsAddedToALoadedTableKeepTheIndexValid) {
    WriteTables();
    Load("DataTests");
    // Loading the asset again gives the table object that the manager has indexed; the pointer
    // comparison below confirms this before anything is added.
    auto load = asset->Load<IntRowTable>("DataTable/IntRowTable");
    IntRowTable* table = Run(load);
    ASSERT_NE(table, nullptr);
    const IntRow* first = table->GetData(0);
    ASSERT_EQ(data->Get<IntRow>(1), first);
    // A thousand rows with ids 100 to 1099 are enough to make a plain growing array move its
    // elements, which would leave the index pointing at freed memory.
    for (int id = 100; id < 1100; ++id) {
        IntRow row;
        row.id = id;
        table->AddData(row);
    }
    EXPECT_EQ(table->GetData(0), first);
    EXPECT_EQ(data->Get<IntRow>(1), table->GetData(0));
    EXPECT_EQ(data->Get<IntRow>(1)->text, "a");
}

TEST_F(DataManagerTest, RowTypeWithoutKeyStopsTheLoad) {
    WriteTables();
    Load("DataTests.Stop");
    // Tables indexed before the load stopped stay usable.
    EXPECT_NE(data->Get<FirstRow>(7), nullptr);
    EXPECT_EQ(Count(Engine::LogLevel::Warning, Red("KeylessRow") + " 缺少主键。"), 1);
    EXPECT_EQ(data->Get<LastRow>(9), nullptr);  // not loaded
}

TEST_F(DataManagerTest, TableAssetOfAnotherTypeIsSkipped) {
    WriteTables();
    Load("DataTests.Foreign");
    for (const char* table : {"ForeignIntRowTable", "ForeignNameRowTable"})
        EXPECT_EQ(Count(Engine::LogLevel::Warning, "加载 " + Red(table) + " 数据失败\n"), 1) << table;
    // 0 is the default of the id field, so a row that was indexed without its key having been read
    // would be found under it.
    EXPECT_EQ(data->Get<ForeignIntRow>(0), nullptr);
    EXPECT_EQ(data->Get<ForeignNameRow>("sword"), nullptr);
}

TEST_F(DataManagerTest, DisableStepEmptiesTheIndexes) {
    auto task = data->LoadDataTable();
    Run(task);
    // Shows that the row was there, so the null after OnDisable comes from the emptied index and
    // not from a failed load.
    ASSERT_NE(data->Get<Game::ItemData>(1), nullptr);
    data->OnDisable();
    EXPECT_EQ(data->Get<Game::ItemData>(1), nullptr);
}

}  // namespace
