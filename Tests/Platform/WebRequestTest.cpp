// WebRequest without a network: local files (the streaming folder is read this way), schemes
// that are refused without sending, and the body limit. HTTPS transfers are tested against the
// real asset server in the resource-update tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/MainThread.h>
#include <corvane/platform/Web/WebRequest.h>
#include "PlatformFixture.h"

using Engine::WebRequest;
using Engine::WebRequestResult;

class WebRequestTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder.
        // Tests within one process share the name, so TearDown removes the folder each time.
        folder = std::filesystem::temp_directory_path() / ("corvane-web-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        file = (folder / "AssetBundleInfo.json").string();
        ASSERT_TRUE(Engine::File::WriteAtomic(file, std::string_view("{\"value\":[]}")));
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        PlatformTest::TearDown();
    }
    /// Sends and steps frames until done (the completion resumes on the main thread).
    static void Finish(WebRequest& request) {
        // Set by the completion, which needs frames to be stepped on this thread; blocking here
        // without stepping would never see it. The short sleep leaves time for the work done off
        // the main thread, and the deadline turns a hang into a failure.
        bool resumed = false;
        request.Send().OnCompleted([&resumed] { resumed = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!resumed && std::chrono::steady_clock::now() < deadline) {
            Engine::FrameLoop::Step(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fatal assertion returns from this helper only, so the calling test carries on with its
        // own checks.
        ASSERT_TRUE(resumed);
    }
    std::filesystem::path folder;
    std::string file;
};

TEST_F(WebRequestTest, ReadsLocalFilesByPathAndFileUrl) {
    // With an absolute path, the second form has three slashes after "file:". The two-slash
    // relative form is among the refused URLs in the next test.
    for (const std::string& url : {file, "file://" + file}) {
        SCOPED_TRACE(url);
        auto get = WebRequest::Get(url);
        // Creating the request does not complete it; Finish sends it.
        EXPECT_FALSE(get->isDone());
        Finish(*get);
        EXPECT_TRUE(get->succeeded());
        EXPECT_EQ(get->text(), "{\"value\":[]}");
        EXPECT_FLOAT_EQ(get->downloadProgress(), 1.0f);
    }
    auto head = WebRequest::Head(file);
    Finish(*head);
    EXPECT_TRUE(head->succeeded());
    EXPECT_TRUE(head->data().empty());

    auto missing = WebRequest::Get((folder / "missing").string());
    Finish(*missing);
    EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(missing->error().empty());

    auto limited = WebRequest::Get(file);
    // The file holds 12 bytes, so a limit of 4 is exceeded. The result differs from that of a
    // missing file, which lets callers tell the two apart.
    limited->maxBytes = 4;
    Finish(*limited);
    EXPECT_EQ(limited->result(), WebRequestResult::DataProcessingError);
}

TEST_F(WebRequestTest, OnlyHttpsLeavesTheMachine) {
    for (const char* url : {"http://127.0.0.1:9/x", "HTTP://127.0.0.1:9/x", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x",
                            "file://relative/x"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(WebRequest::IsAllowedUrl(url));
        auto request = WebRequest::Get(url);
        Finish(*request);
        EXPECT_EQ(request->result(), WebRequestResult::ConnectionError);
        // The result alone would not prove a refusal, since a failed connection could give the
        // same one; the message shows that the scheme was the reason.
        EXPECT_NE(request->error().find("only https"), std::string::npos);
    }
    // These check only the URL rule and send nothing. The scheme is matched in either case, and a
    // loopback host is no reason to refuse.
    EXPECT_TRUE(WebRequest::IsAllowedUrl("https://127.0.0.1/x"));
    EXPECT_TRUE(WebRequest::IsAllowedUrl("HTTPS://localhost/x"));
    EXPECT_TRUE(WebRequest::IsAllowedUrl("/data/streaming/Android/ui"));
}

TEST_F(WebRequestTest, FinishedHookRunsOffTheMainThreadBeforeDoneAndMayTakeTheBody) {
    auto request = WebRequest::Get(file);
    // Both flags start at the opposite of what is expected, so a hook that never ran fails the
    // test. They are atomic because the hook writes them from another thread.
    std::atomic<bool> onMain{true};
    std::atomic<bool> doneInHook{true};
    std::vector<std::uint8_t> taken;
    WebRequest* raw = request.get();
    request->onFinished = [&](WebRequestResult result, std::vector<std::uint8_t>& body) {
        onMain = Engine::MainThread::IsMainThread();
        doneInHook = raw->isDone();
        // The body arrives as a mutable reference, so moving from it empties the request's own
        // data. The checks below expect empty data together with a result that is still a success.
        if (result == WebRequestResult::Success) taken = std::move(body);
    };
    Finish(*request);
    EXPECT_FALSE(onMain);
    EXPECT_FALSE(doneInHook);
    EXPECT_EQ(std::string(taken.begin(), taken.end()), "{\"value\":[]}");
    EXPECT_TRUE(request->data().empty());
    EXPECT_TRUE(request->succeeded());
}
