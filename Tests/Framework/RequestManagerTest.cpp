// The resource update against the real asset server (corvane-assets) over HTTPS on loopback,
// trusted through a CA made at test time. Every case boots the framework, runs one update to
// its end by stepping frames, and checks the callbacks, the log lines, the server's request log
// and the files left in the persistent folder.
#include <gtest/gtest.h>

#include <csignal>

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>
#include <thread>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/RequestManager.h>
#include <corvane/framework/CoreKit/SettingManager.h>
#include "FrameworkFixture.h"
#include <corvane/platform/Application.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/Web/WebRequest.h>
#include "Tests/Framework/AssetServerProcess.h"

using Corvane::SettingManager;
using TestSupport::ReadText;
using TestSupport::Sha256Hex;
using TestSupport::WriteFile;

namespace {

// One bundle as the info file lists it. A test sets `code` by hand when it wants a short, readable
// code or a code that does not match the content.
struct Entry {
    std::string name;
    std::string content;
    std::string code;  // empty: the content's SHA-256
};

// Builds {"value": [...]} with the size written as text, so "ui bundle" gets "9". Entries are not
// checked or merged, which lets a test list the same name twice. The indent of 1 makes this text
// differ from a compact dump of the same data.
std::string InfoText(const std::vector<Entry>& entries) {
    nlohmann::json value = nlohmann::json::array();
    for (const auto& e : entries)
        value.push_back({{"code", e.code.empty() ? Sha256Hex(e.content) : e.code},
                         {"name", e.name},
                         {"size", std::to_string(e.content.size())}});
    return nlohmann::json{{"value", value}}.dump(1);
}

}  // namespace

class RequestManagerTest : public FrameworkTest {
protected:
    static void SetUpTestSuite() {
        folder = new TestSupport::TempFolder();
        // Made before the server starts, because this is the folder it serves from.
        std::filesystem::create_directories(folder->path + "/www");
        server =
            new TestSupport::AssetServerProcess(CORVANE_ASSETS_PROGRAM, folder->path + "/www", folder->path + "/certs");
    }
    static void TearDownTestSuite() {
        // The server goes first, as it works out of the folder that is removed next.
        delete server;
        delete folder;
        server = nullptr;
        folder = nullptr;
    }

    void SetUp() override {
        FrameworkTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name becomes part of the URL and of both local folders, so bundles with the
        // same name in two tests do not meet.
        base = std::string(info->name());
        persistent = folder->path + "/" + base + "/persistent";
        streaming = folder->path + "/" + base + "/streaming";
        std::filesystem::create_directories(persistent);
        std::filesystem::create_directories(streaming);
        Engine::Application::SetPersistentFolder(persistent);
        Engine::Application::SetStreamingFolder(streaming);
        settings = SettingManager::Instance();
        settings->remotePath = server->baseUrl() + "/" + base;
        settings->remoteCaFile = server->caFile;
        // The server outlives the single test, so its log may still hold requests from the one
        // before.
        server->ClearRequests();
    }
    void TearDown() override {
        // The folders are set through static calls and would otherwise carry over into the next
        // test.
        Engine::Application::SetPersistentFolder("");
        Engine::Application::SetStreamingFolder("");
        FrameworkTest::TearDown();
    }

    /// Puts the bundles and the info file listing them on the server.
    void Serve(const std::vector<Entry>& entries) {
        for (const auto& e : entries) WriteFile(RemoteFile(e.name), e.content);
        WriteFile(RemoteFile("AssetBundleInfo.json"), InfoText(entries));
    }
    std::string RemoteFile(const std::string& name) const {
        return folder->path + "/www/" + base + "/StandaloneWindows/" + name;
    }
    std::string Persistent(const std::string& name) const { return persistent + "/" + name; }
    // Empties the persistent folder. A finished update deletes its staging folder in the
    // background, so files may vanish while we walk the tree: retry until the walk succeeds.
    void ClearPersistent() const {
        std::error_code error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            error.clear();
            std::filesystem::remove_all(persistent, error);
            if (!error) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(error) << error.message();
        std::filesystem::create_directories(persistent);
    }

    // What one update reported through its callbacks. The start and complete events are kept as
    // lists, so that a missing or repeated call shows up as a wrong length and not just as a wrong
    // value.
    struct Run {
        std::vector<int> starts;
        std::vector<std::pair<std::string, float>> updates;
        std::vector<bool> completes;
        bool faulted = false;
        /// Names in the order their progress was first reported.
        std::vector<std::string> Order() const {
            std::vector<std::string> names;
            // A name is added at its first report and skipped later: reports for ui, ui, gone, ui
            // give {ui, gone}.
            for (const auto& [name, value] : updates)
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            return names;
        }
        /// How many runs of consecutive reports `name` had (one per pass); -1 when one of them
        /// did not end at 1.
        int Finished(const std::string& name) const {
            int runs = 0;
            for (std::size_t i = 0; i < updates.size(); ++i) {
                // Passes over everything but the last report of a run. For "ui", the reports ui
                // 0.5, ui 1, audio 1, ui 1 count at the second and the fourth, giving 2. Two
                // passes are told apart by another bundle's report between them, so a list of one
                // bundle would show its passes as a single run. A name without reports gives 0.
                if (updates[i].first != name || (i + 1 < updates.size() && updates[i + 1].first == name)) continue;
                if (updates[i].second != 1.0f) return -1;
                ++runs;
            }
            return runs;
        }
    };

    /// One boot's update, run to its end (generous real-time bound: transfers are real).
    Run Update(int seconds = 120) {
        auto* request = Corvane::GlobalManager::Request();
        Run run;
        request->OnLoadStart.Add({this, [&run](int count) { run.starts.push_back(count); }});
        request->OnLoadUpdate.Add(
            {this, [&run](std::string name, float value) { run.updates.emplace_back(name, value); }});
        request->OnLoadComplete.Add({this, [&run](bool ok) { run.completes.push_back(ok); }});
        auto task = request->UpdateAssetBundles();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!task.IsCompleted() && std::chrono::steady_clock::now() < deadline) {
            Engine::FrameLoop::Step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_TRUE(task.IsCompleted()) << "the update did not end";
        run.faulted = task.IsFaulted();
        request->OnDisable();  // one update per boot: the next starts from scratch
        return run;
    }

    /// Waits until the server's request log stops growing (it logs after answering).
    void Settle() {
        std::size_t last = server->requests().size();
        // Ends after four polls in a row without a new entry, about 100 ms. Starting from 3
        // entries, polls of 3, 4, 4, 4, 4, 4 set `quiet` to 1, 0, 1, 2, 3, 4. Without this wait a
        // count could be taken before the last request has been logged.
        for (int quiet = 0; quiet < 4;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            const std::size_t now = server->requests().size();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
    }

    // Compares whole lines, so a trailing line break in the message has to be part of `text`.
    int LogCount(const std::string& text) const {
        int count = 0;
        for (const auto& line : logs) count += line.text == text;
        return count;
    }
    int LogStartsWith(const std::string& prefix) const {
        int count = 0;
        for (const auto& line : logs) count += line.text.rfind(prefix, 0) == 0;
        return count;
    }

    // Static because the suite-wide set-up and tear-down run without a test object.
    static inline TestSupport::TempFolder* folder = nullptr;
    static inline TestSupport::AssetServerProcess* server = nullptr;
    std::string base, persistent, streaming;
    SettingManager* settings = nullptr;
};

TEST_F(RequestManagerTest, FirstBootDownloadsAllInServerOrderSecondNothingThenOnlyTheChangedOne) {
    std::vector<Entry> entries = {
        {"ui", "ui bundle", ""}, {"prefabs", std::string(300000, 'p'), ""}, {"hotupdate", "code", ""}};
    Serve(entries);

    Run first = Update();
    ASSERT_FALSE(first.faulted);
    EXPECT_EQ(first.starts, std::vector<int>{3});
    EXPECT_EQ(first.Order(), (std::vector<std::string>{"ui", "prefabs", "hotupdate"}));
    EXPECT_EQ(first.completes, std::vector<bool>{true});
    for (const auto& e : entries) {
        EXPECT_EQ(ReadText(Persistent(e.name)), e.content);
        EXPECT_EQ(first.Finished(e.name), 1);
    }
    // After a successful update both the client info and the temporary copy hold the server's
    // text, character for character.
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo_TMP.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
    EXPECT_EQ(LogCount("解析远端对比文件完成"), 1);
    EXPECT_EQ(LogCount("解析本地对比文件完成"), 1);
    EXPECT_EQ(LogCount("删除弃用的资源文件"), 1);

    // Late entries of the first update would otherwise arrive after the clearing and be counted
    // for the second.
    Settle();
    server->ClearRequests();
    Run second = Update();
    EXPECT_EQ(second.starts, std::vector<int>{0});
    EXPECT_TRUE(second.updates.empty());
    EXPECT_EQ(second.completes, std::vector<bool>{true});
    Settle();
    // An update with nothing to fetch costs two requests, a HEAD and a GET for the info file, and
    // none for bundles.
    EXPECT_EQ(server->Count("HEAD", "/AssetBundleInfo.json"), 1);
    EXPECT_EQ(server->Count("GET", "/AssetBundleInfo.json"), 1);
    EXPECT_EQ(server->requests().size(), 2u);

    // The length is the same as before, so the size stays "300000" and the code alone gives the
    // change away.
    entries[1].content = std::string(300000, 'q');
    Serve(entries);
    server->ClearRequests();
    Run third = Update();
    EXPECT_EQ(third.starts, std::vector<int>{1});
    EXPECT_EQ(third.Order(), std::vector<std::string>{"prefabs"});
    EXPECT_EQ(ReadText(Persistent("prefabs")), entries[1].content);
    Settle();
    EXPECT_EQ(server->Count("GET", "/prefabs"), 1);
    EXPECT_EQ(server->Count("GET", "/ui"), 0);
}

TEST_F(RequestManagerTest, ComparesCodesAsTextKeepsServerOrderAndDeletesOnlyUnlistedBundles) {
    // The client lists a (old content), b and x; the server lists b (same code), c and a (new).
    WriteFile(Persistent("AssetBundleInfo.json"), InfoText({{"a", "old a", ""}, {"b", "b", ""}, {"x", "x", ""}}));
    WriteFile(Persistent("b"), "b");
    WriteFile(Persistent("x"), "stale");
    // The same digest in upper case is the same code to verify, yet a changed text to compare.
    Serve({{"b", "b", ""}, {"c", "new c", ""}, {"a", "new a", ""}});

    Run run = Update();
    EXPECT_EQ(run.starts, std::vector<int>{2});
    EXPECT_EQ(run.Order(), (std::vector<std::string>{"c", "a"}));  // the server's order
    EXPECT_EQ(run.completes, std::vector<bool>{true});
    EXPECT_EQ(ReadText(Persistent("a")), "new a");
    EXPECT_EQ(ReadText(Persistent("b")), "b");
    EXPECT_FALSE(Engine::File::Exists(Persistent("x")));
    EXPECT_FALSE(std::filesystem::exists(Persistent("AssetBundleInfo_UPDATE")));  // staging gone after install
    Settle();
    EXPECT_EQ(server->Count("GET", "/b"), 0);
}

TEST_F(RequestManagerTest, IdenticalInfoDownloadsNothingAndRewritesTheClientInfo) {
    const std::vector<Entry> entries = {{"ui", "ui", ""}};
    Serve(entries);
    WriteFile(Persistent("ui"), "ui");
    // Same entries, other formatting: afterwards the client info is the server's text.
    WriteFile(Persistent("AssetBundleInfo.json"), nlohmann::json::parse(InfoText(entries)).dump());
    Run run = Update();
    EXPECT_EQ(run.starts, std::vector<int>{0});
    EXPECT_TRUE(run.updates.empty());
    EXPECT_EQ(run.completes, std::vector<bool>{true});
    // The client file was written compact and the server's text is indented, so equality proves
    // that the file was replaced even though nothing was downloaded.
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
}

TEST_F(RequestManagerTest, ShippedInfoInTheStreamingFolderCountsAsTheClientsOwn) {
    const std::vector<Entry> entries = {{"ui", "ui", ""}, {"audio", "audio", ""}};
    // Lists ui without shipping the bundle itself. Since audio is the one bundle fetched, the
    // comparison rests on the lists and not on which files exist.
    WriteFile(streaming + "/StandaloneWindows/AssetBundleInfo.json", InfoText({entries[0]}));
    Serve(entries);
    Run run = Update();
    EXPECT_EQ(run.Order(), std::vector<std::string>{"audio"});
    EXPECT_EQ(run.completes, std::vector<bool>{true});
}

// The install is a transaction: one bundle that keeps failing leaves the previous install exactly
// as it was (bundles, the dropped one included, and the client info); only the failed bundle is
// fetched again in later passes, and the next boot reuses what this one verified.
TEST_F(RequestManagerTest, ABundleThatKeepsFailingIsRetriedAloneAndNothingIsInstalledUntilAllAreVerified) {
    Serve({{"ui", "ui", ""}, {"gone", "gone", ""}, {"audio", "audio", ""}});
    std::filesystem::remove(RemoteFile("gone"));  // listed, but the server answers 404
    const std::string oldInfo = InfoText({{"ui", "older ui", ""}, {"dropped", "dropped", ""}});
    WriteFile(Persistent("AssetBundleInfo.json"), oldInfo);
    WriteFile(Persistent("ui"), "older ui");
    WriteFile(Persistent("dropped"), "dropped");

    Run run = Update();
    EXPECT_EQ(run.starts, std::vector<int>{3});
    EXPECT_EQ(run.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("下载 gone 文件失败\n"), 5);
    EXPECT_EQ(LogCount("update: gone: the server answered HTTP 404"), 5);
    EXPECT_EQ(LogCount("更新失败。"), 1);
    for (const char* name : {"ui", "gone", "audio"}) EXPECT_EQ(run.Finished(name), 5) << name;
    EXPECT_EQ(Corvane::GlobalManager::Request()->failureCauses(),
              std::vector<std::string>{"gone: the server answered HTTP 404"});
    Settle();
    EXPECT_EQ(server->Count("GET", "/ui"), 1);
    EXPECT_EQ(server->Count("GET", "/audio"), 1);
    EXPECT_EQ(server->Count("GET", "/gone"), 5);
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), oldInfo);
    EXPECT_EQ(ReadText(Persistent("ui")), "older ui");
    EXPECT_EQ(ReadText(Persistent("dropped")), "dropped");
    EXPECT_FALSE(Engine::File::Exists(Persistent("audio")));

    // The next boot, with the server mended: the verified bundles are checked again, not fetched.
    WriteFile(RemoteFile("gone"), "gone");
    server->ClearRequests();
    Run next = Update();
    EXPECT_EQ(next.completes, std::vector<bool>{true});
    for (const char* name : {"ui", "gone", "audio"}) EXPECT_EQ(ReadText(Persistent(name)), name);
    EXPECT_FALSE(Engine::File::Exists(Persistent("dropped")));
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
    Settle();
    EXPECT_EQ(server->Count("GET", "/ui"), 0);
    EXPECT_EQ(server->Count("GET", "/gone"), 1);
}

TEST_F(RequestManagerTest, ServerThatCannotBeTrustedOrReachedOrIsPlainHttpFailsEveryAttempt) {
    Serve({{"ui", "ui", ""}});
    struct Case {
        const char* what;
        std::string remote;
        std::string ca;
    };
    // The second server is started just to have it write a CA into this folder. It is gone when
    // the inner block ends, while the folder and its ca.pem last until the end of the test.
    TestSupport::TempFolder otherCa;
    const std::string strangerCa = otherCa.path + "/ca.pem";
    {
        // A CA of its own, not the one that signed the server's certificate.
        TestSupport::AssetServerProcess stranger(CORVANE_ASSETS_PROGRAM, folder->path, otherCa.path);
    }
    // Uses the port of the HTTPS server, so something does listen there and the refusal is about
    // the scheme.
    const std::string http = "http://127.0.0.1:" + std::to_string(server->port) + "/" + base;
    const Case cases[] = {
        {"system CAs only", server->baseUrl() + "/" + base, ""},
        {"another CA", server->baseUrl() + "/" + base, strangerCa},
        {"nothing listening", "https://127.0.0.1:1/" + base, server->caFile},
        {"plain http", http, server->caFile},
        {"a local folder", folder->path + "/www/" + base, server->caFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log counts below are per case, so lines from the case before must not add up.
        logs.clear();
        settings->remotePath = c.remote;
        settings->remoteCaFile = c.ca;
        server->ClearRequests();
        Run run = Update();
        EXPECT_EQ(run.completes, std::vector<bool>{false});
        EXPECT_TRUE(run.starts.empty());
        // Five attempts at the info file and then one closing failure line. No start event is due,
        // because the number of bundles is not known until the info has been read.
        EXPECT_EQ(LogCount("校验 AssetBundleInfo 失败\n"), 5);
        EXPECT_EQ(LogCount("更新失败。"), 1);
        EXPECT_FALSE(Engine::File::Exists(Persistent("AssetBundleInfo_TMP.json")));
        Settle();
        EXPECT_TRUE(server->requests().empty());  // no request reached the server (TLS failed first)
    }
}

// What the server sends is checked against the info's size and digest; a body that differs is
// never installed, and each failure is logged with its cause after the update's own failure line.
TEST_F(RequestManagerTest, CorruptedLongerOrShorterBundleIsNeverInstalledAndTheCauseIsLogged) {
    struct Case {
        const char* served;
        std::string cause;
    };
    const Case cases[] = {
        {"THE NEW UI", "SHA-256 mismatch: the asset info lists " + Sha256Hex("the new ui")},
        {"tampered on the way", "the body exceeds the listed size of 10 bytes"},
        {"short", "the body has 5 bytes, the asset info lists 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.served);
        logs.clear();
        Serve({{"ui", "the new ui", ""}, {"audio", "audio", ""}});
        WriteFile(RemoteFile("ui"), c.served);  // the info still names the good digest and size
        WriteFile(Persistent("ui"), "the old ui");
        Run run = Update();
        EXPECT_EQ(run.completes, std::vector<bool>{false});
        EXPECT_EQ(LogCount("下载 ui 文件失败\n"), 5);
        EXPECT_EQ(LogStartsWith("update: ui: " + c.cause), 5);
        EXPECT_EQ(ReadText(Persistent("ui")), "the old ui");
        EXPECT_FALSE(Engine::File::Exists(Persistent("audio")));  // verified, but not installed alone
        EXPECT_FALSE(Engine::File::Exists(Persistent("AssetBundleInfo_UPDATE/parts/ui")));  // not resumed
    }
}

TEST_F(RequestManagerTest, NamesWithFolderPartsAreNeverRequestedOrWritten) {
    Serve({{"ui", "ui", ""}});
    nlohmann::json info = nlohmann::json::parse(ReadText(RemoteFile("AssetBundleInfo.json")));
    for (const char* name : {"../escape", "sub/ui", "..", "/etc/passwd", "a\\b", ""})
        info["value"].push_back({{"code", "1"}, {"name", name}, {"size", "1"}});
    WriteFile(RemoteFile("AssetBundleInfo.json"), info.dump());
    Run run = Update();
    EXPECT_EQ(run.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("下载 ../escape 文件失败\n"), 5);
    EXPECT_EQ(LogCount("下载 sub/ui 文件失败\n"), 5);
    EXPECT_FALSE(Engine::File::Exists(persistent + "/../escape"));
    EXPECT_FALSE(Engine::File::Exists(Persistent("ui")));
    Settle();
    EXPECT_EQ(server->Count("GET", "escape"), 0);
    EXPECT_EQ(server->Count("GET", "/sub/ui"), 0);
}

TEST_F(RequestManagerTest, MalformedOrDuplicateInfoEndsTheUpdateAsFailedAndLeavesFilesAlone) {
    const std::string oldInfo = InfoText({{"ui", "ui", ""}});
    const std::string cases[] = {
        "{\"value\": [",                                                    // cut
        "[1, 2]",                                                           // not an object
        "{\"value\": [{\"code\": 5, \"name\": \"ui\", \"size\": \"1\"}]}",  // wrong kind
        InfoText({{"ui", "one", ""}, {"ui", "two", ""}}),                   // duplicate name
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        WriteFile(Persistent("AssetBundleInfo.json"), oldInfo);
        WriteFile(Persistent("ui"), "ui");
        WriteFile(RemoteFile("AssetBundleInfo.json"), text);
        logs.clear();
        Run run = Update();
        EXPECT_FALSE(run.faulted);
        EXPECT_EQ(run.completes, std::vector<bool>{false});
        EXPECT_EQ(LogStartsWith("update: AssetBundleInfo: the server's asset info is unusable: "), 1);
        EXPECT_EQ(LogCount("更新失败。"), 1);
        EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), oldInfo);
        EXPECT_EQ(ReadText(Persistent("ui")), "ui");
    }
}

// The static file server cannot misbehave on purpose, so these cases use a small in-process
// HTTPS server (same certificate) that cuts a body short or answers 500 for one bundle.
TEST_F(RequestManagerTest, CutOrFailedDownloadsLeaveThePreviousBundleInPlace) {
    const std::string good(200000, 'g');
    const std::string info = InfoText({{"ui", good, ""}, {"audio", "audio", ""}});
    // Reusing the suite server's certificate means that the CA file chosen in SetUp fits this
    // server too.
    httplib::SSLServer fault((folder->path + "/certs/server.pem").c_str(),
                             (folder->path + "/certs/server.key").c_str());
    // cpp-httplib answers HEAD through its Get handlers, so this one also serves the HEAD request
    // for the info.
    fault.Get("/p/StandaloneWindows/AssetBundleInfo.json",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(info, "application/json"); });
    fault.Get("/p/StandaloneWindows/ui", [&](const httplib::Request&, httplib::Response& res) {
        // Announces the whole body, sends half of it, then drops the connection.
        res.set_content_provider(good.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     // The first call has offset 0 and sends 100000 of the 200000
                                     // bytes announced. The second has offset 100000, which
                                     // reaches the half, and returning false makes httplib give up
                                     // the response.
                                     if (offset >= good.size() / 2) return false;
                                     sink.write(good.data(), good.size() / 2);
                                     return true;
                                 });
    });
    fault.Get("/p/StandaloneWindows/audio", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // Binding comes before listening so that the port is known here. The listening call blocks
    // until stop, hence the thread.
    const int port = fault.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fault.listen_after_bind(); });
    while (!fault.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    WriteFile(Persistent("ui"), "previous ui");
    WriteFile(Persistent("audio"), "previous audio");
    settings->remotePath = "https://127.0.0.1:" + std::to_string(port) + "/p";
    Run run = Update();
    // Stopped and joined before the checks: destroying a std::thread that is still joinable ends
    // the program, and the thread uses `fault`.
    fault.stop();
    serving.join();
    EXPECT_EQ(run.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("下载 ui 文件失败\n"), 5);
    EXPECT_EQ(LogCount("下载 audio 文件失败\n"), 5);
    EXPECT_EQ(ReadText(Persistent("ui")), "previous ui");
    EXPECT_EQ(ReadText(Persistent("audio")), "previous audio");
    EXPECT_FALSE(Engine::File::Exists(Persistent("AssetBundleInfo.json")));
}

// A bundle whose first transfer breaks and whose next one (resumed) succeeds has no cause left
// in the summary: only what still failed at the end is named.
TEST_F(RequestManagerTest, TheCausesNameOnlyWhatStillFailedAtTheEnd) {
    const std::string good(200000, 'g');
    const std::string info = InfoText({{"ui", good, ""}, {"audio", "audio", ""}});
    httplib::SSLServer fault((folder->path + "/certs/server.pem").c_str(),
                             (folder->path + "/certs/server.key").c_str());
    fault.Get("/p/StandaloneWindows/AssetBundleInfo.json",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(info, "application/json"); });
    fault.set_keep_alive_timeout(1);  // its stop waits for idle connections
    std::atomic<int> uiRequests{0};
    fault.Get("/p/StandaloneWindows/ui", [&](const httplib::Request&, httplib::Response& res) {
        if (uiRequests++ > 0) {
            res.set_content(good, "application/octet-stream");  // whole, also for a range request
            return;
        }
        res.set_content_provider(good.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0) return false;  // half, then the connection drops
                                     sink.write(good.data(), good.size() / 2);
                                     return true;
                                 });
    });
    fault.Get("/p/StandaloneWindows/audio", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    const int port = fault.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fault.listen_after_bind(); });
    while (!fault.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    settings->remotePath = "https://127.0.0.1:" + std::to_string(port) + "/p";
    Run run = Update();
    fault.stop();
    serving.join();
    EXPECT_EQ(run.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("下载 ui 文件失败\n"), 1);
    EXPECT_EQ(Corvane::GlobalManager::Request()->failureCauses(),
              std::vector<std::string>{"audio: the server answered HTTP 500"});
}

// An error answer whose body never ends (bytes keep coming, so no stall limit fires) fails the
// bundle after a short look at the page instead of holding the boot for ever.
TEST_F(RequestManagerTest, AnErrorPageThatNeverEndsFailsTheBundle) {
    const std::string info = InfoText({{"ui", "ui", ""}});
    httplib::SSLServer fault((folder->path + "/certs/server.pem").c_str(),
                             (folder->path + "/certs/server.key").c_str());
    fault.Get("/p/StandaloneWindows/AssetBundleInfo.json",
              [&](const httplib::Request&, httplib::Response& res) { res.set_content(info, "application/json"); });
    const std::string page(65536, 'e');
    fault.Get("/p/StandaloneWindows/ui", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_chunked_content_provider("text/html", [&](std::size_t, httplib::DataSink& sink) {
            return sink.write(page.data(), page.size());
        });
    });
    const int port = fault.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fault.listen_after_bind(); });
    while (!fault.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WriteFile(Persistent("ui"), "previous ui");
    settings->remotePath = "https://127.0.0.1:" + std::to_string(port) + "/p";
    Run run = Update(30);
    fault.stop();
    serving.join();
    EXPECT_EQ(run.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("下载 ui 文件失败\n"), 5);
    EXPECT_EQ(LogStartsWith("update: ui: the server answered HTTP 500"), 5);
    EXPECT_EQ(ReadText(Persistent("ui")), "previous ui");
}

// A full disk, made with a file-size limit (which holds for root too): the bundle's write fails
// part-way, the update ends without success, and the previous bundle is still there, whole.
TEST_F(RequestManagerTest, AWriteThatFailsLeavesThePreviousBundleWhole) {
    // At 100000 bytes the bundle is far above the 4096 byte limit set below, while the short info
    // file stays under it.
    Serve({{"ui", std::string(100000, 'n'), ""}});
    WriteFile(Persistent("ui"), "previous ui");
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the update can handle.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowering just the soft limit leaves the hard one in place, so the old value can be put back
    // without special rights.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for every file this process writes, so it covers the update and is lifted
    // before the checks. The server is a separate process already running and keeps its own limit.
    Run run = Update();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    // Either ending is accepted, an error in the task or a single complete event with false, as
    // long as success is not reported.
    EXPECT_TRUE(run.faulted || run.completes == std::vector<bool>{false});
    EXPECT_EQ(ReadText(Persistent("ui")), "previous ui");
    // A write that stopped part-way must not leave its temporary file behind either.
    for (const auto& entry : std::filesystem::directory_iterator(persistent))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A partial file left by a broken transfer is continued with a Range request while the server's
// ETag is the one it was fetched under (If-Range), and fetched whole when the file changed.
TEST_F(RequestManagerTest, APartialDownloadIsResumedWhileTheServersFileIsTheSame) {
    std::string big(300000, 'r');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    Serve({{"big", big, ""}});
    auto head = Engine::WebRequest::Head(server->baseUrl() + "/" + base + "/StandaloneWindows/big");
    head->caFile = server->caFile;
    auto sending = head->Send();
    while (!head->isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string etag = head->response().etag;
    ASSERT_FALSE(etag.empty());
    struct Case {
        const char* what;
        std::string etag;
        std::string partial;
        std::string logged;  // the server's answer: status and bytes sent
    };
    const Case cases[] = {
        {"same file", etag, big.substr(0, 100000), "206 200000"},
        {"the file changed", "\"older\"", big.substr(0, 100000), "200 300000"},
        {"a partial that is wrong", etag, std::string(100000, 'x'), "206 200000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPersistent();
        WriteFile(Persistent("AssetBundleInfo_UPDATE/parts/big"), c.partial);
        WriteFile(Persistent("AssetBundleInfo_UPDATE/tags/big"),
                  nlohmann::json{{"code", Sha256Hex(big)}, {"etag", c.etag}, {"verified", false}}.dump());
        server->ClearRequests();
        Run run = Update();
        Settle();
        const auto lines = server->requests();
        ASSERT_FALSE(lines.empty());
        bool found = false;
        for (const auto& line : lines) found = found || line.find("/big " + c.logged) != std::string::npos;
        EXPECT_TRUE(found) << lines.back();
        if (std::string(c.what) == "a partial that is wrong") {
            // The whole file fails its digest; the next pass starts from zero and succeeds.
            EXPECT_EQ(run.completes, std::vector<bool>{true});
            EXPECT_EQ(LogStartsWith("update: big: SHA-256 mismatch"), 1);
        } else {
            EXPECT_EQ(run.completes, std::vector<bool>{true});
        }
        EXPECT_EQ(ReadText(Persistent("big")), big);
        logs.clear();
    }
}

// Entries whose download could not be verified or bounded fail without a request.
TEST_F(RequestManagerTest, CodesThatAreNotDigestsAndBadSizesFailWithoutARequest) {
    struct Case {
        std::string code, size, cause;
    };
    const std::string digest = Sha256Hex("ui");
    const Case cases[] = {
        {"1", "2", "the content code \"1\" is not a SHA-256 digest"},
        {digest.substr(1), "2", "is not a SHA-256 digest"},
        {digest, "-2", "the listed size \"-2\" is not a whole number of bytes below 2147483648"},
        {digest, "1e24", "the listed size \"1e24\""},
        {digest, "1000000000000000000000000", "the listed size"},
        {digest, "", "the listed size \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " " + c.size);
        logs.clear();
        WriteFile(RemoteFile("ui"), "ui");
        nlohmann::json info{{"value", {{{"code", c.code}, {"name", "ui"}, {"size", c.size}}}}};
        WriteFile(RemoteFile("AssetBundleInfo.json"), info.dump());
        WriteFile(Persistent("ui"), "old");
        server->ClearRequests();
        Run run = Update();
        EXPECT_EQ(run.completes, std::vector<bool>{false});
        EXPECT_EQ(LogCount("下载 ui 文件失败\n"), 5);
        int causes = 0;
        for (const auto& line : logs) causes += line.text.find(c.cause) != std::string::npos;
        EXPECT_EQ(causes, 5);
        EXPECT_EQ(ReadText(Persistent("ui")), "old");
        Settle();
        EXPECT_EQ(server->Count("GET", "/ui"), 0);
    }
    // An upper-case digest is the same digest.
    std::string upper = digest;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    WriteFile(RemoteFile("AssetBundleInfo.json"),
              nlohmann::json{{"value", {{{"code", upper}, {"name", "ui"}, {"size", "2"}}}}}.dump());
    EXPECT_EQ(Update().completes, std::vector<bool>{true});
    EXPECT_EQ(ReadText(Persistent("ui")), "ui");
}

// Names the server may not take: the update's own files and folder, or a folder already in the
// persistent folder. Such a bundle fails without a request or an install; nothing of the update's
// own is deleted when the server drops it; and the next update with a sound list succeeds.
TEST_F(RequestManagerTest, NamesOfTheUpdatesOwnFilesOrOfFoldersNeverBlockLaterUpdates) {
    struct Case {
        const char* name;
        bool folder;  // a folder of that name is in the persistent folder
    };
    const Case cases[] = {
        {"AssetBundleInfo_UPDATE", false},
        {"AssetBundleInfo_UPDATE.done", false},
        {"AssetBundleInfo.json", false},
        {"AssetBundleInfo_TMP.json", false},
        {"saves", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPersistent();
        if (c.folder) WriteFile(Persistent(std::string(c.name) + "/slot1"), "kept");
        Serve({{"ui", "ui", ""}, {c.name, "hostile", ""}});
        Run bad = Update();
        EXPECT_EQ(bad.completes, std::vector<bool>{false});
        EXPECT_EQ(LogCount("下载 " + std::string(c.name) + " 文件失败\n"), 5);
        if (c.folder) {
            EXPECT_EQ(ReadText(Persistent(std::string(c.name) + "/slot1")), "kept");
        }
        Serve({{"ui", "ui", ""}});
        Run good = Update();
        EXPECT_EQ(good.completes, std::vector<bool>{true});
        EXPECT_EQ(ReadText(Persistent("ui")), "ui");
        logs.clear();
    }
    // A client info that lists the info file itself: dropping that name keeps the new client info.
    ClearPersistent();
    const std::string own = InfoText({{"ui", "ui", ""}, {"AssetBundleInfo.json", "x", ""}});
    WriteFile(Persistent("AssetBundleInfo.json"), own);
    Serve({{"ui", "ui", ""}, {"audio", "audio", ""}});
    EXPECT_EQ(Update().completes, std::vector<bool>{true});
    EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
}

// Limits of the settings: an asset info above its byte or entry cap ends the update as failed.
// A finished staging folder is moved aside and deleted in the background; one left aside by a
// crash (or still being deleted) neither blocks the next install nor stays behind.
TEST_F(RequestManagerTest, AStagingFolderLeftAsideIsClearedAndNeverBlocksTheInstall) {
    const std::string aside = Persistent("AssetBundleInfo_UPDATE.done");
    WriteFile(aside + "/tags/old", "stale");
    WriteFile(aside + "/parts/old", "stale");
    Serve({{"ui", "ui", ""}, {"audio", "audio", ""}});
    EXPECT_EQ(Update().completes, std::vector<bool>{true});
    EXPECT_EQ(ReadText(Persistent("ui")), "ui");
    EXPECT_FALSE(Engine::File::Exists(Persistent("AssetBundleInfo_UPDATE")));
    Serve({{"ui", "ui 2", ""}, {"audio", "audio", ""}});
    EXPECT_EQ(Update().completes, std::vector<bool>{true});  // right after: the last one may still be deleting
    EXPECT_EQ(ReadText(Persistent("ui")), "ui 2");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Engine::File::Exists(aside) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Engine::File::Exists(aside));
}

TEST_F(RequestManagerTest, AnAssetInfoOverItsCapsIsRefused) {
    Serve({{"a", "a", ""}, {"b", "b", ""}});
    settings->maxInfoEntries = 1;
    Run entries = Update();
    EXPECT_EQ(entries.completes, std::vector<bool>{false});
    EXPECT_EQ(LogStartsWith("update: AssetBundleInfo: the server's asset info is unusable: it lists 2 bundles"), 1);
    settings->maxInfoEntries = 100000;
    settings->maxInfoBytes = 64;
    logs.clear();
    Run bytes = Update();
    settings->maxInfoBytes = std::uint64_t{4} << 20;
    EXPECT_EQ(bytes.completes, std::vector<bool>{false});
    EXPECT_EQ(LogCount("update: AssetBundleInfo: the body is larger than 64 bytes"), 5);
    EXPECT_FALSE(Engine::File::Exists(Persistent("a")));
}

// Not a test of its own: the child process of the crash test below, which runs one update into
// the folder it is given and ends the process at the named step of the install.
TEST_F(RequestManagerTest, DISABLED_CrashChild) {
    const char* at = std::getenv("CORVANE_TEST_CRASH_AT");
    if (!at) GTEST_SKIP();
    static std::string step;
    step = at;
    Engine::Application::SetPersistentFolder(std::getenv("CORVANE_TEST_CRASH_DATA"));
    settings->remotePath = std::getenv("CORVANE_TEST_CRASH_REMOTE");
    settings->remoteCaFile = std::getenv("CORVANE_TEST_CRASH_CA");  // the parent's server
    Corvane::Core::RequestManager::testStepHook = [](const char* name) {
        if (step == name) ::_exit(9);  // as abrupt as a crash: nothing is flushed or cleaned up
    };
    Update();
    ::_exit(1);  // the step was never reached
}

// A crash between the steps of the install, made by ending a real process there: before the
// commit record the previous install is untouched; after it, the next boot finishes the install.
TEST_F(RequestManagerTest, ACrashBetweenInstallStepsLeavesABootableInstallAndTheNextBootFinishes) {
    const std::vector<Entry> fresh = {{"ui", "new ui", ""}, {"audio", "new audio", ""}};
    const std::string oldInfo = InfoText({{"ui", "old ui", ""}, {"dropped", "dropped", ""}});
    for (const char* step : {"staged", "committed", "installed"}) {
        SCOPED_TRACE(step);
        ClearPersistent();
        WriteFile(Persistent("AssetBundleInfo.json"), oldInfo);
        WriteFile(Persistent("ui"), "old ui");
        WriteFile(Persistent("dropped"), "dropped");
        Serve(fresh);

        const pid_t child = fork();
        if (child == 0) {
            ::setenv("CORVANE_TEST_CRASH_AT", step, 1);
            ::setenv("CORVANE_TEST_CRASH_DATA", persistent.c_str(), 1);
            ::setenv("CORVANE_TEST_CRASH_REMOTE", settings->remotePath.c_str(), 1);
            ::setenv("CORVANE_TEST_CRASH_CA", server->caFile.c_str(), 1);
            ::execl("/proc/self/exe", "child", "--gtest_filter=RequestManagerTest.DISABLED_CrashChild",
                    "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 9);

        const bool renamed = std::string(step) == "installed";
        EXPECT_EQ(ReadText(Persistent("ui")), renamed ? "new ui" : "old ui");
        EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), oldInfo);
        EXPECT_EQ(ReadText(Persistent("dropped")), "dropped");

        Settle();
        server->ClearRequests();
        Run next = Update();
        EXPECT_EQ(next.completes, std::vector<bool>{true});
        EXPECT_EQ(ReadText(Persistent("ui")), "new ui");
        EXPECT_EQ(ReadText(Persistent("audio")), "new audio");
        EXPECT_FALSE(Engine::File::Exists(Persistent("dropped")));
        EXPECT_EQ(ReadText(Persistent("AssetBundleInfo.json")), ReadText(RemoteFile("AssetBundleInfo.json")));
        Settle();
        // What the crashed boot verified is not fetched again.
        EXPECT_EQ(server->Count("GET", "/ui"), 0);
        EXPECT_EQ(server->Count("GET", "/audio"), 0);
    }
}
