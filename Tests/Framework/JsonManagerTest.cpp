/*
 * Drives the JSON save manager from outside: values are written with Save or Encrypt, and the file
 * bytes, the key table in memory and the captured log lines are inspected before Load or Decrypt
 * reads them back. The fixture points the persistent, streaming and private folders into one
 * temporary folder, so saves and stored keys never touch real ones. A restart is imitated by
 * OnEnable, which reads the stored keys again. The failure tests damage files, drop key records or
 * make writes fail, then check that the old data or a default value comes back.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <map>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/JsonManager.h>
#include <corvane/framework/Entity/Variables.h>
#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/IO/KeyStore.h>
#include <corvane/platform/Reflection/Reflection.h>
#include "Tests/Framework/FrameworkFixture.h"
#include "Tests/Platform/TempFolder.h"

namespace JsonTests {

class Profile : public Engine::DataObject {
public:
    static void Reflect(Engine::TypeBuilder<Profile>& type) {
        type.Field("level", &Profile::level).Field("nickname", &Profile::nickname);
    }
    int level = 1;
    std::string nickname = "新手";
};

// Equality compares both members, so the tests can check a whole loaded value at once. It must
// stay default-constructible, because failed loads are compared with Score{}.
struct Score {
    std::string player;
    int points = 0;
    friend bool operator==(const Score&, const Score&) = default;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Score, player, points)
};

}  // namespace JsonTests

// An unnamed Save uses the type name without its namespace: JsonTests::Profile is written as
// Profile.json.
ENGINE_TYPE("JsonTests", JsonTests::Profile);

namespace {

using JsonTests::Profile;
using JsonTests::Score;
using Scores = std::vector<Score>;

class JsonManagerTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The folders are set before the base SetUp, so whatever it starts already sees the
        // temporary paths. The manager pointer is fetched only after it.
        Engine::Application::SetPersistentFolder(folder / "persistent");
        Engine::Application::SetStreamingFolder(folder / "streaming");
        Engine::Application::SetPrivateFolder(folder / "private");
        Engine::File::CreateFolder(folder / "persistent");
        FrameworkTest::SetUp();
        json = Corvane::GlobalManager::Json();
    }
    // Maps a save name to its path: "scores" becomes persistent/scores.json in the temporary
    // folder.
    std::string File(const std::string& name) const { return folder / ("persistent/" + name + ".json"); }
    // A file that cannot be read gives an empty vector, the same result as an empty file.
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        return Engine::File::ReadAllBytes(File(name)).value_or(std::vector<std::uint8_t>{});
    }
    // Counts the warnings that report this save as lost. The name has to pass through Red as it
    // does in the logged text, and only the first line is matched, so details after the line break
    // do not matter.
    int Lost(const std::string& name) const {
        int n = 0;
        for (const auto& line : logs)
            n += line.type == Engine::LogLevel::Warning &&
                 line.text.starts_with("存档 " + Corvane::Red(name) + " 丢失!\n");
        return n;
    }

    TempFolder folder{"corvane-json"};
    Corvane::Core::JsonManager* json = nullptr;
};

TEST_F(JsonManagerTest, EncryptDecryptRoundTripWithFreshKeys) {
    const Scores scores{{"艾琳", 30}, {"Bo", 12}};
    json->Encrypt(scores, "scores");
    const auto first = Bytes("scores");
    EXPECT_EQ(json->Decrypt<Scores>("scores"), scores);
    // The text the save would have without encryption, used to show that the bytes on disk differ
    // from it.
    const std::string plain = nlohmann::json(Corvane::Variable<Scores>(scores)).dump();
    EXPECT_EQ(std::string(first.begin(), first.end()).find("艾琳"), std::string::npos);
    EXPECT_NE(first, std::vector<std::uint8_t>(plain.begin(), plain.end()));
    // Whole 16-byte blocks, matching the 16-byte vector checked below.
    EXPECT_EQ(first.size() % 16, 0u);
    json->Encrypt(scores, "scores");
    EXPECT_NE(Bytes("scores"), first);  // a new key and vector every time
    EXPECT_EQ(json->keyTable().at("scores").key.size(), 32u);
    EXPECT_EQ(json->keyTable().at("scores").iv.size(), 16u);
    EXPECT_EQ(json->Decrypt<Scores>("scores"), scores);
}

TEST_F(JsonManagerTest, KeysSurviveARestartInTheProtectedStorage) {
    json->Encrypt(std::string("secret"), "note");
    // Emptying the table in memory first means that the Decrypt below can only succeed with a key
    // read back from storage.
    json->keyTable().clear();
    json->OnEnable();  // reads the storage again
    EXPECT_EQ(json->Decrypt<std::string>("note"), "secret");
    const auto record = Engine::KeyStore::Folder() + "/JsonManager.key";
    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 lets only the owner read
    // and write, and 0700 does the same for the folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Engine::KeyStore::Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Nothing with keys lands beside the saves.
    EXPECT_FALSE(Engine::File::Exists(File("JsonManager")));
}

// A new encryption whose key cannot be stored, or whose file cannot be written, must leave the
// old file readable with the old key, in this run and after a restart.
TEST_F(JsonManagerTest, FailedKeyStorageKeepsTheOldFileReadable) {
    const Scores before{{"old", 1}};
    json->Encrypt(before, "scores");
    const auto keys = Engine::KeyStore::Folder();
    // With a regular file standing where the key folder was, nothing can be created beneath it.
    // This fails for root too, which changed permissions would not.
    std::filesystem::rename(keys, keys + ".saved");
    ASSERT_TRUE(Engine::File::WriteAtomic(keys, std::string_view("not a folder")));
    json->Encrypt(Scores{{"new", 2}}, "scores");
    EXPECT_EQ(json->Decrypt<Scores>("scores"), before);
    // The blocking file has to go first, since a folder cannot be renamed onto a regular file.
    ASSERT_TRUE(Engine::File::Delete(keys));
    std::filesystem::rename(keys + ".saved", keys);
    json->OnEnable();  // a restart
    EXPECT_EQ(json->Decrypt<Scores>("scores"), before);
    EXPECT_EQ(Lost("scores"), 0);
}

TEST_F(JsonManagerTest, FailedFileWriteKeepsTheOldFileReadable) {
    const Scores before{{"old", 1}};
    json->Encrypt(before, "scores");
    // A full disk, as root too: files may not grow past 64 KB (the key table stays below).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again afterwards. The name of 100 * 1024 =
    // 102400 bytes passes the 65536 allowed, and with the signal ignored the write returns an
    // error instead of ending the process.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    json->Encrypt(Scores{{std::string(100 * 1024, 'x'), 2}}, "scores");
    // The limit holds for the whole process, so it is lifted before the checks and the restart.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const auto& line) {
        return line.type == Engine::LogLevel::Error && line.text.starts_with("The data scores cannot be saved");
    }));
    EXPECT_EQ(json->Decrypt<Scores>("scores"), before);
    json->OnEnable();  // a restart
    EXPECT_EQ(json->Decrypt<Scores>("scores"), before);
    EXPECT_EQ(Lost("scores"), 0);
}

TEST_F(JsonManagerTest, NeverWrittenNameIsCreatedEncryptedFromTheDefault) {
    // A name without a file is no loss: the default 0 is returned and written at once, without a
    // warning. The second Decrypt then reads that new file.
    EXPECT_EQ(json->Decrypt<int>("fresh"), 0);
    EXPECT_TRUE(Engine::File::Exists(File("fresh")));
    EXPECT_EQ(Lost("fresh"), 0);
    EXPECT_EQ(json->Decrypt<int>("fresh"), 0);
}

TEST_F(JsonManagerTest, RemovedRecordGivesTheWarningAndAResetRecord) {
    json->Encrypt(42, "gold");
    // The encrypted file stays on disk but its key is gone. Decrypt answers with 0, warns once and
    // leaves an empty record in the table, which is why at() finds one below.
    json->keyTable().erase("gold");
    EXPECT_EQ(json->Decrypt<int>("gold"), 0);
    EXPECT_EQ(Lost("gold"), 1);
    const auto& record = json->keyTable().at("gold");
    EXPECT_TRUE(record.key.empty());
    EXPECT_TRUE(record.iv.empty());
    EXPECT_FALSE(static_cast<bool>(record));
    // The reset record was saved: a restart still cannot read the old file.
    json->OnEnable();
    EXPECT_FALSE(static_cast<bool>(json->keyTable().at("gold")));
    json->Encrypt(7, "gold");  // writing again makes it readable
    EXPECT_EQ(json->Decrypt<int>("gold"), 7);
}

TEST_F(JsonManagerTest, DamagedOrForeignFilesGiveDefaults) {
    // Each damage function takes the good encrypted bytes and returns what is written in their
    // place.
    struct Case {
        const char* what;
        std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)> damage;
    } cases[] = {
        {"flipped byte",
         [](auto b) {
             b.back() ^= 0x55;
             return b;
         }},
        {"truncated",
         [](auto b) {
             // Five bytes fewer can no longer be whole blocks: 32 would become 27.
             b.resize(b.size() - 5);
             return b;
         }},
        {"empty", [](auto) { return std::vector<std::uint8_t>{}; }},
        {"plain json",
         [](auto) {
             // Well-formed JSON that was never encrypted; Decrypt must not accept it as a save.
             std::string t = R"({"value":5})";
             return std::vector<std::uint8_t>(t.begin(), t.end());
         }},
    };
    for (const auto& c : cases) {
        // Every round starts with an empty log and a good file, so the single warning belongs to
        // this case alone.
        logs.clear();
        json->Encrypt(std::map<std::string, int>{{"hp", 9}}, "hero");
        ASSERT_TRUE(Engine::File::WriteAtomic(File("hero"), c.damage(Bytes("hero"))));
        // The extra parentheses keep the comma in the map type from splitting the macro's
        // arguments.
        EXPECT_TRUE((json->Decrypt<std::map<std::string, int>>("hero")).empty()) << c.what;
        EXPECT_EQ(Lost("hero"), 1) << c.what;
    }
}

TEST_F(JsonManagerTest, PlainSaveLoadAndEmptyOrDamagedFiles) {
    json->Save(Score{"a", 3}, "best");
    EXPECT_EQ(json->Load<Score>("best"), (Score{"a", 3}));
    ASSERT_TRUE(Engine::File::WriteAtomic(File("blank"), std::string_view("")));
    EXPECT_EQ(json->Load<Score>("blank"), Score{});
    ASSERT_TRUE(Engine::File::WriteAtomic(File("broken"), std::string_view("{\"value\": [")));
    EXPECT_EQ(json->Load<Score>("broken"), Score{});
    EXPECT_EQ(Lost("broken"), 1);
    EXPECT_EQ(Engine::File::ReadAllText(File("broken")).value(), "{\"value\": [");  // nothing lost
    // Like Decrypt, Load answers a missing name with the default and creates its file.
    EXPECT_EQ(json->Load<int>("missing"), 0);
    EXPECT_TRUE(Engine::File::Exists(File("missing")));
}

TEST_F(JsonManagerTest, DataObjectsByNameAndUnnamedByType) {
    Profile profile;
    profile.level = 5;
    json->Save(profile);
    EXPECT_EQ(profile.name(), "Profile");  // named after its type, and keeps the name
    EXPECT_TRUE(Engine::File::Exists(File("Profile")));
    Profile read;
    // Load fills an object that already exists and finds the file by its name, so the name must be
    // set first.
    read.SetName("Profile");
    json->Load(read);
    EXPECT_EQ(read.level, 5);
    EXPECT_EQ(read.nickname, "新手");

    Profile secret;
    secret.SetName("SecretProfile");
    secret.nickname = "影";
    json->Encrypt(secret);
    Profile back;
    back.SetName("SecretProfile");
    json->Decrypt(back);
    EXPECT_EQ(back.nickname, "影");
    json->keyTable().erase("SecretProfile");
    Profile kept;
    kept.SetName("SecretProfile");
    // 77 differs from the initial level of 1, so an object left alone can be told from one reset
    // to defaults.
    kept.level = 77;
    json->Decrypt(kept);
    EXPECT_EQ(kept.level, 77);  // keeps its values
    EXPECT_EQ(Lost("SecretProfile"), 1);
}

TEST_F(JsonManagerTest, LegacyPlainKeyTableIsTakenInAndRemoved) {
    // An earlier version kept the keys in JsonManager.json beside the saves.
    json->Encrypt(std::string("old save"), "legacy");
    // Copied before the table is cleared, as this becomes the only remaining copy of the key.
    Corvane::Json record = json->keyTable().at("legacy");
    json->keyTable().clear();
    ASSERT_TRUE(json->SaveKeyTable());  // the protected storage no longer knows it
    Corvane::Variables<Corvane::Json> table;
    table.value.push_back(record);
    ASSERT_TRUE(Engine::File::WriteAtomic(File("JsonManager"), nlohmann::json(table).dump()));

    json->OnEnable();
    EXPECT_EQ(json->Decrypt<std::string>("legacy"), "old save");
    EXPECT_FALSE(Engine::File::Exists(File("JsonManager")));  // keys are no longer in the clear
    json->OnEnable();
    EXPECT_EQ(json->Decrypt<std::string>("legacy"), "old save");  // now from the protected storage
}

TEST_F(JsonManagerTest, KeyStorageRefusesAPlaceInsideThePersistentFolder) {
    // Here the keys would lie among the saves they protect, so Write must fail and name the
    // persistent folder in its error. The next SetUp sets the private folder again.
    Engine::Application::SetPrivateFolder(folder / "persistent/private");
    std::string error;
    const std::uint8_t byte = 1;
    EXPECT_FALSE(Engine::KeyStore::Write("x", std::span(&byte, 1), &error));
    EXPECT_NE(error.find("persistent"), std::string::npos);
    EXPECT_FALSE(Engine::KeyStore::Read("x").has_value());
    EXPECT_FALSE(Engine::KeyStore::Write("../x", std::span(&byte, 1)));
}

}  // namespace
