/*
 * Checks asset bundles from the raw bytes up to live scene objects. The format tests write a small
 * sample bundle in memory, read it back, then cut or alter its bytes and expect BundleError. The
 * fixture tests put such bundles in a temporary folder, open them through AssetBundle and step
 * frames until asynchronous loads finish. Templates and scenes refer to a component defined here
 * by its registered type name, so its reflection has to be in place before they are instantiated.
 * Its creation counter is shared between tests and must be reset before it is counted.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/AssetBundleManifest.h>
#include <corvane/platform/Bundle/BundleReader.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Bundle/Checksum.h>
#include <corvane/platform/Bundle/SceneTemplate.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneGraph.h>
#include "Tests/Platform/PlatformFixture.h"
#include "Tests/Platform/TempFolder.h"

namespace BundleTests {

// A component that records when it wakes up, to show a template's tree is complete by then.
class Mover : public Engine::Behaviour {
public:
    using ReflectedBases = Engine::Bases<Engine::Behaviour, Engine::Component, Engine::Object>;
    // These strings are the keys a template may use under "fields". A key that is not registered,
    // or a value of the wrong type, makes instantiation throw.
    static void Reflect(Engine::TypeBuilder<Mover>& type) {
        type.Field("speed", &Mover::speed).Field("label", &Mover::label).Field("path", &Mover::path);
    }
    float speed = 1.0f;
    std::string label;
    std::vector<int> path;
    // Starts at -1 so that a component whose OnCreate never ran differs from one that woke up with
    // no children.
    int childCountAtCreate = -1;
    static inline int created = 0;

protected:
    void OnCreate() override {
        ++created;
        childCountAtCreate = transform()->childCount();
    }
};

}  // namespace BundleTests

// Together with the class name this gives "BundleTests.Mover", the type string used in the JSON
// below.
ENGINE_TYPE("BundleTests", BundleTests::Mover);

namespace {

using Engine::AssetKind;
using Engine::BundleError;
using Engine::BundleReader;
using Engine::BundleWriter;
using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds the bundle most tests share. "Big" is one repeated byte and packs very well, "Empty"
// covers zero length, and "Mover" is a template with two children, one of them inactive. Tests
// count on the four entries, their order and their contents, so a change here has to be carried
// over to them.
Bytes SampleBundle(bool compress = true) {
    BundleWriter writer("sample");
    writer.Add("Hello", AssetKind::Text, std::string("hello, 世界"), compress);
    writer.Add("Big", AssetKind::Bytes, Bytes(100000, 7), compress);
    writer.Add("Empty", AssetKind::Bytes, Bytes{}, compress);
    writer.Add("Mover", AssetKind::Template,
               std::string(R"({"name":"Mover","components":[{"type":"BundleTests.Mover","fields":{"speed":2.5}}],)"
                           R"("children":[{"name":"A"},{"name":"B","active":false}]})"),
               compress);
    return writer.Finish();
}

TEST(ChecksumTest, KnownValuesAndAnySplit) {
    // Fixed digests pin the algorithm itself, while the split check below shows only that it
    // agrees with itself.
    EXPECT_EQ(Engine::Checksum::Of({}), 0xEF46DB3751D8E999ULL);
    EXPECT_EQ(Engine::Checksum::Of(Text("abc")), 0x44BC2CF5AD770999ULL);
    Bytes data(1000);
    // The constant seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 random(3);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const auto whole = Engine::Checksum::Of(data);
    // The lengths lie on and next to 32, with an empty first part at 0 and a single last byte at
    // 999. Feeding data in pieces must not depend on where the cuts fall.
    for (std::size_t split : {0u, 1u, 31u, 32u, 33u, 500u, 999u}) {
        Engine::Checksum sum;
        sum.Update(std::span(data).first(split));
        sum.Update(std::span(data).subspan(split));
        EXPECT_EQ(sum.Final(), whole) << split;
    }
}

TEST(BundleFormatTest, RoundTripCompressedAndStored) {
    for (bool compress : {true, false}) {
        auto reader = BundleReader::OpenMemory(SampleBundle(compress));
        EXPECT_EQ(reader->name(), "sample");
        ASSERT_EQ(reader->entries().size(), 4u);
        EXPECT_EQ(reader->entries()[0].name, "Hello");  // insertion order
        EXPECT_EQ(reader->Read("Hello"), Text("hello, 世界"));
        EXPECT_EQ(reader->Read("Big"), Bytes(100000, 7));
        EXPECT_TRUE(reader->Read("Empty").empty());
        // The codec is checked on "Big" alone, an entry that surely shrinks when packed.
        EXPECT_EQ(reader->Find("Big")->compression, compress ? Engine::Compression::Zstd : Engine::Compression::None);
        EXPECT_THROW((void)reader->Read("Missing"), BundleError);
    }
}

// The two bundles come from separate writers, so nothing that varies from one run to the next,
// such as a timestamp, may enter the output.
TEST(BundleFormatTest, SameInputGivesIdenticalBytes) { EXPECT_EQ(SampleBundle(), SampleBundle()); }

TEST(BundleFormatTest, WriterRefusesBadAndRepeatedNames) {
    BundleWriter writer("ok");
    writer.Add("a", AssetKind::Text, std::string("x"));
    EXPECT_THROW(writer.Add("a", AssetKind::Text, std::string("y")), BundleError);
    EXPECT_THROW(writer.Add("a/b", AssetKind::Text, std::string("y")), BundleError);
    EXPECT_THROW(writer.Add("", AssetKind::Text, std::string("y")), BundleError);
    // The bundle's own name is checked in the constructor, before any entry is added.
    EXPECT_THROW(BundleWriter("../x"), BundleError);
}

TEST(BundleFormatTest, EveryTruncationIsRefused) {
    const Bytes file = SampleBundle();
    // Tries each proper prefix, from the empty file to one byte short. The length is printed so
    // that a failing cut can be found.
    for (std::size_t length = 0; length < file.size(); ++length)
        EXPECT_THROW(BundleReader::OpenMemory(Bytes(file.begin(), file.begin() + length)), BundleError) << length;
}

TEST(BundleFormatTest, ForeignAndDamagedFilesAreRefused) {
    const Bytes file = SampleBundle();
    // Flips a single bit in a fresh copy, so the cases do not add up.
    auto changed = [&](std::size_t at) {
        Bytes copy = file;
        copy[at] ^= 0x40;
        return copy;
    };
    EXPECT_THROW(BundleReader::OpenMemory(changed(0)), BundleError);   // magic
    EXPECT_THROW(BundleReader::OpenMemory(changed(8)), BundleError);   // version
    EXPECT_THROW(BundleReader::OpenMemory(changed(45)), BundleError);  // inside the index
    // A single byte too many is refused as well, so the size has to fit in both directions.
    Bytes appended = file;
    appended.push_back(0);
    EXPECT_THROW(BundleReader::OpenMemory(appended), BundleError);
    // A PNG signature followed by filler, so the input is more than a few bytes long.
    Bytes png = Text("\x89PNG\r\n\x1a\n................................................");
    EXPECT_THROW(BundleReader::OpenMemory(png), BundleError);
}

TEST(BundleFormatTest, IndexPointingPastTheEndIsRefusedEvenWithAValidChecksum) {
    BundleWriter writer("b");
    writer.Add("only", AssetKind::Bytes, Bytes(100, 1), false);
    Bytes file = writer.Finish();
    // The index: name (2 + 1 bytes), then the entry: name (2 + 4), kind, compression, offset...
    const std::size_t offsetAt = Engine::BundleFormat::HEADER_SIZE + 3 + 6 + 2;
    // The entry is 100 bytes long. The first offset starts at the end of the file, and the second
    // starts inside but runs 50 bytes over. The third is 2^64 - 11: adding 100 in 64 bits wraps
    // round to 89, which would pass a plain "offset + size <= file size" check.
    for (std::uint64_t offset : {std::uint64_t(file.size()), std::uint64_t(file.size() - 50), ~std::uint64_t(0) - 10}) {
        Bytes copy = file;
        // Writes the offset with its lowest byte first, whatever the byte order of the host.
        for (int i = 0; i < 8; ++i) copy[offsetAt + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        // The single entry is stored unpacked as the last 100 bytes, so what remains between the
        // header and those bytes is the index.
        const std::span index(copy.data() + Engine::BundleFormat::HEADER_SIZE,
                              copy.size() - Engine::BundleFormat::HEADER_SIZE - 100);
        const auto sum = Engine::Checksum::Of(index);
        // Stores the new checksum in the header at byte 24. Without this the reader would refuse
        // the altered index for its checksum and never get to the range check.
        for (int i = 0; i < 8; ++i) copy[24 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        try {
            (void)BundleReader::OpenMemory(copy);
            FAIL() << "offset " << offset << " was accepted";
        } catch (const BundleError& e) {
            // Matching the message shows that the range check refused the file and not some other
            // check.
            EXPECT_NE(std::string(e.what()).find("outside"), std::string::npos) << e.what();
        }
    }
}

TEST(BundleFormatTest, DamagedEntryFailsOnlyWhenRead) {
    // Stored without compression, so the flipped bit reaches the checksum test instead of
    // upsetting the decompressor first.
    Bytes file = SampleBundle(false);
    auto clean = BundleReader::OpenMemory(file);
    const auto* big = clean->Find("Big");
    // "Big" holds 100000 bytes, so 500 past its start is well inside its data and leaves the
    // header, the index and "Hello" alone.
    file[static_cast<std::size_t>(big->offset) + 500] ^= 1;
    auto reader = BundleReader::OpenMemory(file);  // the index is intact: opening works
    EXPECT_EQ(reader->Read("Hello"), Text("hello, 世界"));
    try {
        (void)reader->Read("Big");
        FAIL() << "a damaged entry was read";
    } catch (const BundleError& e) {
        EXPECT_NE(std::string(e.what()).find("checksum"), std::string::npos);
    }
}

TEST(BundleFormatTest, OversizedEntryIsRefusedBeforeAllocating) {
    // The limit is 1000 bytes. "Big" packs to far less than that but unpacks to 100000, so the
    // limit has to be held against the unpacked size. Opening still works, and small entries can
    // be read.
    auto reader = BundleReader::OpenMemory(SampleBundle(), Engine::BundleLimits{1000});
    EXPECT_THROW((void)reader->Read("Big"), BundleError);
    EXPECT_NO_THROW((void)reader->Read("Hello"));
}

TEST(BundleFormatTest, FileReaderReadsTheSameAsMemory) {
    TempFolder folder("corvane-bundle");
    const auto path = folder / "sample";
    ASSERT_TRUE(Engine::File::WriteAtomic(path, SampleBundle()));
    auto reader = BundleReader::OpenFile(path);
    EXPECT_EQ(reader->Read("Big"), Bytes(100000, 7));
    // A file that is not there raises the same error type as a damaged one, so callers need to
    // catch just one.
    EXPECT_THROW(BundleReader::OpenFile(folder / "missing"), BundleError);
}

class AssetBundleTest : public PlatformTest {
protected:
    // Steps frames until the operation is done, for at most 5000 frames. The short sleep gives
    // worker threads real time, which stepping the manual clock does not. Result() rethrows a
    // stored failure, so callers can wrap Await in EXPECT_THROW.
    template <class T>
    T Await(Engine::AsyncOperation<T> op) {
        for (int frame = 0; frame < 5000 && !op.isDone(); ++frame) {
            Engine::FrameLoop::Step(0.01);
            if (!op.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(op.isDone());
        return op.Result();
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const auto path = folder / name;
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(Engine::File::WriteAtomic(path, bytes));
        return path;
    }
    TempFolder folder{"corvane-assetbundle"};
};

TEST_F(AssetBundleTest, OpensOffTheMainThreadAndSharesAssets) {
    auto* bundle = Await(Engine::AssetBundle::LoadFromFileAsync(Write("sample", SampleBundle())));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->bundleName(), "sample");
    auto* text = Await(bundle->LoadAssetAsync("Hello"));
    ASSERT_NE(dynamic_cast<Engine::TextAsset*>(text), nullptr);
    EXPECT_EQ(dynamic_cast<Engine::TextAsset*>(text)->text(), "hello, 世界");
    EXPECT_EQ(bundle->LoadAsset("Hello"), text);  // shared
    // At this level a missing asset is a null result, whereas BundleReader::Read throws.
    EXPECT_EQ(Await(bundle->LoadAssetAsync("Missing")), nullptr);
}

TEST_F(AssetBundleTest, ASecondBundleOfTheSameNameIsRefused) {
    const auto path = Write("sample", SampleBundle());
    auto* first = Engine::AssetBundle::LoadFromFile(path);
    ASSERT_NE(first, nullptr);
    // The first bundle is still open and its name is taken, so the second open returns null even
    // though the file is fine.
    EXPECT_EQ(Engine::AssetBundle::LoadFromFile(path), nullptr);
    first->Unload(false);
    EXPECT_NE(Engine::AssetBundle::LoadFromFile(path), nullptr);  // once unloaded, it opens again
}

TEST_F(AssetBundleTest, DamagedFileGivesNullAndAReason) {
    Bytes file = SampleBundle();
    file.resize(file.size() / 2);
    // The failure reaches the caller as null, not as an exception, and the reason goes to the log
    // as an error.
    EXPECT_EQ(Await(Engine::AssetBundle::LoadFromFileAsync(Write("cut", file))), nullptr);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().type, Engine::LogLevel::Error);
}

TEST_F(AssetBundleTest, TemplatesInstantiateDistinctCompleteCopies) {
    // The counter is static and keeps its value from earlier tests.
    BundleTests::Mover::created = 0;
    auto* bundle = Engine::AssetBundle::LoadFromFile(Write("sample", SampleBundle()));
    auto* tree = bundle->LoadAsset<Engine::SceneTemplate>("Mover");
    ASSERT_NE(tree, nullptr);
    auto* a = tree->Instantiate();
    auto* b = tree->Instantiate();
    ASSERT_NE(a, b);
    EXPECT_EQ(a->name(), "Mover(Clone)");
    auto* mover = a->GetComponent<BundleTests::Mover>();
    ASSERT_NE(mover, nullptr);
    EXPECT_FLOAT_EQ(mover->speed, 2.5f);
    EXPECT_EQ(mover->childCountAtCreate, 2);  // woke up once the whole tree existed
    // One per Instantiate call, so loading the template did not wake a component of its own.
    EXPECT_EQ(BundleTests::Mover::created, 2);
    EXPECT_FALSE(a->transform()->Find("B")->sceneObject()->selfActive());
}

TEST_F(AssetBundleTest, BadTemplatesBuildNothing) {
    // An unknown type, an unknown field, and a wrong value type in a child. The last one fails
    // below the root, so a root that was already built would show up in the count.
    const char* cases[] = {
        R"({"name":"X","components":[{"type":"No.Such.Type"}]})",
        R"({"name":"X","components":[{"type":"BundleTests.Mover","fields":{"nope":1}}]})",
        R"({"name":"X","children":[{"name":"Y","components":[{"type":"BundleTests.Mover","fields":{"speed":"fast"}}]}]})",
    };
    for (const char* json : cases) {
        // Starts each case from an empty scene, so the root count covers this case alone.
        Engine::SceneGraph::Reset();
        auto data = Engine::ObjectData::FromJson(nlohmann::json::parse(json));
        // The JSON is well formed and gets through FromJson: types and fields are looked up only
        // when the template is instantiated.
        EXPECT_THROW(data.Instantiate(), Engine::TemplateError) << json;
        // Objects waiting for destruction are cleared first, so a partly built tree that was given
        // up does not count as a root.
        Engine::Object::FlushDestroyed();
        EXPECT_EQ(Engine::SceneGraph::GetActiveScene()->rootCount(), 0) << json;
    }
    // These fail earlier, in FromJson: not an object, no name, children that are not an array, a
    // position with two numbers, and an unknown key.
    for (const char* json : {R"([])", R"({"active":true})", R"({"name":"X","children":{}})",
                             R"({"name":"X","transform":{"position":[1,2]}})", R"({"name":"X","colour":1})"})
        EXPECT_THROW(Engine::ObjectData::FromJson(nlohmann::json::parse(json)), Engine::TemplateError) << json;
}

TEST_F(AssetBundleTest, TemplateJsonFormIsCanonical) {
    // The keys are deliberately out of order. What is compared is the output after one pass and
    // after two, so writing a template out again must not change it.
    const auto data = Engine::ObjectData::FromJson(nlohmann::json::parse(
        R"({"transform":{"scale":[2,2,2],"rotation":[0,0,0,1]},"name":"R","components":[{"fields":{"speed":3},"type":"BundleTests.Mover"}]})"));
    const auto again = Engine::ObjectData::FromJson(data.ToJson());
    EXPECT_EQ(again.ToJson().dump(), data.ToJson().dump());
    EXPECT_EQ(again.scale, Engine::Vector3(2.0f));
}

TEST_F(AssetBundleTest, SceneLoadTakesFramesAndReplacesTheOpenScene) {
    BundleWriter writer("scenes");
    writer.Add(
        "Level", AssetKind::Scene,
        std::string(R"({"objects":[{"name":"Ground"},{"name":"Hero","components":[{"type":"BundleTests.Mover"}]}]})"));
    // The unknown type does not stop the bundle from opening; it shows up when the scene is
    // loaded.
    writer.Add("Broken", AssetKind::Scene, std::string(R"({"objects":[{"name":"G","components":[{"type":"Nope"}]}]})"));
    auto* bundle = Engine::AssetBundle::LoadFromFile(Write("scenes", writer.Finish()));
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAllScenePaths(), (std::vector<std::string>{"Level", "Broken"}));
    // Stands in the open scene so that its absence later proves the scene was replaced.
    Engine::SceneObject::Create("Old");
    // The call names a scene and no bundle, so the bundle holding it has to be open already.
    auto load = Engine::AssetBundle::LoadSceneAsync("Level");
    EXPECT_FALSE(load.isDone());
    auto* scene = Await(load);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Engine::SceneGraph::GetActiveScene(), scene);
    EXPECT_EQ(Engine::SceneObject::Find("Old"), nullptr);
    EXPECT_NE(Engine::SceneObject::Find("Hero"), nullptr);

    auto broken = Engine::AssetBundle::LoadSceneAsync("Broken");
    EXPECT_THROW(Await(broken), Engine::TemplateError);
    EXPECT_NE(Engine::SceneObject::Find("Hero"), nullptr);  // the open scene stays
}

TEST_F(AssetBundleTest, ManifestListsDependencies) {
    auto records = Engine::AssetBundleManifest::Parse(nlohmann::json::parse(
        R"({"bundles":[{"name":"a","dependencies":["b"],"allDependencies":["c","b"]},{"name":"b"}]})"));
    Engine::AssetBundleManifest manifest;
    manifest.SetRecords(records);
    // The order is kept as written, "c" before "b", and is not sorted.
    EXPECT_EQ(manifest.GetAllDependencies("a"), (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(manifest.GetAllDependencies("zzz").empty());
    EXPECT_EQ(manifest.GetAllAssetBundles(), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(Engine::AssetBundleManifest::Parse(nlohmann::json::parse(R"({"bundles":[{"name":1}]})")), BundleError);
}

}  // namespace
