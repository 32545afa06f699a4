/*
 * Checks the settings object that supplies the framework's paths and flags: its defaults, its
 * lookup as a built-in resource, the path rules built on it, and its JSON form. The fixture starts
 * without a settings resource, so a test that needs the shared instance calls Install first and
 * then edits the returned object. Tests of defaults and JSON use local objects instead, and Join
 * and IsContainedFileName are called without any instance.
 */
#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include "FrameworkFixture.h"
#include <corvane/platform/Resources.h>

using namespace Corvane;

namespace {

class SettingManagerTest : public FrameworkTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, so that it is already in effect there.
        boot = false;
        FrameworkTest::SetUp();
        // One folder is given without a trailing slash and the other with one, so the path rules
        // must yield a single separator in both cases.
        Engine::Application::SetPersistentFolder("/data/persistent");
        Engine::Application::SetStreamingFolder("/app/streaming/");
    }
    // Ownership passes to the built-in resources; the returned pointer is for editing the settings
    // in place.
    SettingManager* Install() {
        return Engine::BuiltinResources::Add(std::string(SettingManager::RESOURCE_NAME),
                                             std::make_unique<SettingManager>());
    }
};

}  // namespace

TEST_F(SettingManagerTest, DefaultsOfAFreshObject) {
    SettingManager s;
    EXPECT_EQ(s.platform, AssetPlatform::StandaloneWindows);
    EXPECT_EQ(s.assetInfo, "AssetBundleInfo");
    EXPECT_EQ(s.buildPath, "AssetBundles");
    EXPECT_EQ(s.assetPath, "Assets/Template");
    EXPECT_EQ(s.editorPath, "Assets/Editor/Resources");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(s.remotePath.rfind("https://", 0), 0u);
    EXPECT_NE(s.remotePath.find(":8000/AssetBundles"), std::string::npos);
    EXPECT_FALSE(s.remoteLoad);
    EXPECT_FALSE(s.remoteBuild);
    EXPECT_EQ(static_cast<int>(AssetPlatform::Android), 13);
    EXPECT_EQ(SettingManager::assetSavePath, "Packages/com.maplewick.core/Resources/SettingManager.asset");
}

TEST_F(SettingManagerTest, InstanceIsLoadedOnceAndCached) {
    // A failed lookup must not be remembered: the same call has to find the resource once Install
    // has added it.
    EXPECT_EQ(SettingManager::Instance(), nullptr);
    auto* settings = Install();
    EXPECT_EQ(SettingManager::Instance(), settings);
    EXPECT_EQ(SettingManager::Instance(), settings);
}

TEST_F(SettingManagerTest, MissingResourceMakesEveryPathRuleFail) {
    // Instance reports a missing resource as null, whereas the path rules throw, so no path is
    // ever built from absent settings.
    EXPECT_THROW(SettingManager::clientInfoName(), MissingSettingsError);
    EXPECT_THROW(SettingManager::GetPersistentPath("ui"), MissingSettingsError);
    EXPECT_THROW(SettingManager::GetRemoteFilePath("ui"), MissingSettingsError);
    EXPECT_THROW(SettingManager::GetStreamingPath("ui"), MissingSettingsError);
}

TEST_F(SettingManagerTest, PathRules) {
    auto* settings = Install();
    settings->platform = AssetPlatform::Android;
    settings->remotePath = "https://assets.example:8000/AssetBundles";
    struct Case {
        std::string actual;
        std::string expected;
    };
    // The calls run while the array is being initialised, so the settings must be changed above
    // it. With Android selected, the remote and streaming paths gain a platform folder, as in
    // "/app/streaming/" giving "/app/streaming/Android/AssetBundleInfo.json", while persistent
    // paths do not.
    const Case cases[] = {
        {SettingManager::clientInfoName(), "AssetBundleInfo.json"},
        {SettingManager::remoteInfoName(), "AssetBundleInfo_TMP.json"},
        {SettingManager::GetRemoteFilePath("ui"), "https://assets.example:8000/AssetBundles/Android/ui"},
        {SettingManager::GetPersistentPath("ui"), "/data/persistent/ui"},
        {SettingManager::clientInfoPath(), "/data/persistent/AssetBundleInfo.json"},
        {SettingManager::remoteInfoPath(), "/data/persistent/AssetBundleInfo_TMP.json"},
        {SettingManager::streamingInfoPath(), "/app/streaming/Android/AssetBundleInfo.json"},
        {SettingManager::GetPlatform("ui"), "Android/ui"},
        {SettingManager::GetUIPath("Login"), "Prefabs/Login"},
        {SettingManager::GetAudioPath("Click"), "Audios/Click"},
        {SettingManager::GetScenePath("LoginScene"), "Scenes/LoginScene"},
        {SettingManager::GetTablePath("Item"), "DataTable/Item"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST_F(SettingManagerTest, JoinFollowsThePlatformCombination) {
    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    };
    // A separator is added only when the first part is non-empty and does not already end in a
    // slash or backslash. A rooted second part, such as "/abs" or "C:\\x", discards the first, and
    // an empty second part still leaves "dir/".
    const Case cases[] = {
        {"dir", "file", "dir/file"}, {"dir/", "file", "dir/file"}, {"dir\\", "file", "dir\\file"}, {"", "file", "file"},
        {"dir", "/abs", "/abs"},     {"dir", "", "dir/"},          {"dir", "C:\\x", "C:\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingManager::Join(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST_F(SettingManagerTest, ContainedFileNames) {
    // Subfolders and dots inside a name are accepted.
    for (const char* good : {"ui", "AssetBundleInfo.json", "scenes/login", "a.b"})
        EXPECT_TRUE(SettingManager::IsContainedFileName(good)) << good;
    // Refused are empty names, rooted or drive paths, backslashes, and empty, "." or ".."
    // segments. For example, "a/../../b" goes down one level and up two, ending outside the
    // folder.
    for (const char* bad : {"", "/etc/passwd", "../up", "a/../../b", "a//b", "C:\\x", "a\\b", "./a"})
        EXPECT_FALSE(SettingManager::IsContainedFileName(bad)) << bad;
}

TEST_F(SettingManagerTest, IsRemoteFollowsTheFlag) {
    auto* settings = Install();
    EXPECT_FALSE(GlobalManager::isRemote());
    // Changed after a first query, which shows that the flag is read on each call and not cached.
    settings->remoteLoad = true;
    EXPECT_TRUE(GlobalManager::isRemote());
}

TEST_F(SettingManagerTest, JsonRoundTripAndBadInputChangesNothing) {
    SettingManager s;
    // The platform is given by name here, and the unknown key "extra" is ignored instead of
    // rejected.
    s.FromJson(R"({"platform":"Android","remotePath":"https://h:8000/AssetBundles","remoteLoad":true,"extra":1})");
    EXPECT_EQ(s.platform, AssetPlatform::Android);
    EXPECT_TRUE(s.remoteLoad);
    SettingManager copy;
    copy.FromJson(s.ToJson());
    EXPECT_EQ(copy.remotePath, "https://h:8000/AssetBundles");
    EXPECT_EQ(copy.platform, AssetPlatform::Android);
    // Both 261 and -251 become 5 when cut to eight bits, and 13.5 would truncate to 13, which is
    // Android, so the number must be checked before it is converted.
    for (const char* bad : {R"({"platform":7,"assetInfo":"X"})", R"({"platform":261,"assetInfo":"X"})",
                            R"({"platform":-251,"assetInfo":"X"})", R"({"platform":13.5,"assetInfo":"X"})"})
        EXPECT_THROW(copy.FromJson(bad), std::invalid_argument) << bad;
    EXPECT_EQ(copy.platform, AssetPlatform::Android);
    // The assetInfo value is valid and only remoteLoad has the wrong type, so nothing may be
    // assigned until the whole input has been accepted.
    EXPECT_THROW(copy.FromJson(R"({"assetInfo":"X","remoteLoad":"yes"})"), std::exception);
    EXPECT_EQ(copy.assetInfo, "AssetBundleInfo");
}
