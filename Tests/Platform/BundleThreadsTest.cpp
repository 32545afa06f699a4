// Bundle opens and asset reads run on worker threads and hand their results to the main thread.
// Also built with ThreadSanitizer (tsan.corvane_platform_tsan_tests), which checks the handover.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Bundle/AssetBundle.h>
#include <corvane/platform/Bundle/BundleWriter.h>
#include <corvane/platform/Bundle/TextAsset.h>
#include <corvane/platform/FrameLoop.h>
#include <corvane/platform/IO/File.h>
#include <corvane/platform/Log.h>
#include "Tests/Platform/TempFolder.h"

namespace {

// Opens eight bundles at once, then starts 16 reads on each, so 128 reads are under way together.
// The main thread only steps frames until they are done and then compares the texts.
TEST(BundleThreadsTest, ManyOpensAndReadsInFlightAtOnce) {
    Engine::Log::SetEcho(false);
    Engine::Application::Reset();
    TempFolder folder("corvane-bundle-threads");
    constexpr int BUNDLES = 8;
    constexpr int ASSETS = 16;
    std::vector<Engine::AsyncOperation<Engine::AssetBundle*>> opens;
    for (int b = 0; b < BUNDLES; ++b) {
        // The names have to differ, because a second open bundle of the same name is refused.
        Engine::BundleWriter writer("b" + std::to_string(b));
        for (int a = 0; a < ASSETS; ++a)
            writer.Add("a" + std::to_string(a), Engine::AssetKind::Text, std::string(3000, static_cast<char>('a' + a)));
        const auto path = folder / ("b" + std::to_string(b));
        ASSERT_TRUE(Engine::File::WriteAtomic(path, writer.Finish()));
        opens.push_back(Engine::AssetBundle::LoadFromFileAsync(path));
    }
    // Gives up after 5000 frames and asks once more at the end, so a timeout returns false and
    // fails the assertion instead of hanging the test.
    auto pump = [](auto done) {
        for (int frame = 0; frame < 5000 && !done(); ++frame) {
            Engine::FrameLoop::Step(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] {
        for (auto& op : opens)
            if (!op.isDone()) return false;
        return true;
    }));
    std::vector<Engine::AsyncOperation<Engine::Object*>> reads;
    for (auto& op : opens) {
        auto* bundle = op.Result();
        ASSERT_NE(bundle, nullptr);
        for (int a = 0; a < ASSETS; ++a) reads.push_back(bundle->LoadAssetAsync("a" + std::to_string(a)));
    }
    ASSERT_TRUE(pump([&] {
        for (auto& op : reads)
            if (!op.isDone()) return false;
        return true;
    }));
    // Reads were queued bundle by bundle, so i % ASSETS gives back the asset number: read 35 is
    // asset 3, whose text is 3000 times 'd'.
    for (std::size_t i = 0; i < reads.size(); ++i) {
        auto* text = dynamic_cast<Engine::TextAsset*>(reads[i].Result());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), std::string(3000, static_cast<char>('a' + i % ASSETS)));
    }
    // Bundles and their assets are released before the application is reset, and the texts read
    // above are not used after this.
    Engine::AssetBundle::UnloadAllAssetBundles(true);
    Engine::Application::Reset();
}

}  // namespace
