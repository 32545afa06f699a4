#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <corvane/platform/Bundle/AssetBundle.h>
#include "PlatformFixture.h"

namespace {

class LogTest : public PlatformTest {};

struct Entry {
    std::string message;
    std::string stackTrace;
};

TEST_F(LogTest, WarningsAndErrorsCarryTheCallersFramesInformationDoesNot) {
    std::vector<Entry> seen;
    const int token =
        Engine::Log::AddListener([&](const std::string& message, const std::string& stackTrace, Engine::LogLevel) {
            seen.push_back({message, stackTrace});
        });
    Engine::Log::Info("plain");
    Engine::Log::Warning("careful");
    Engine::Log::Error("broken");
    Engine::Log::RemoveListener(token);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].stackTrace.empty());
    for (const auto& entry : {seen[1], seen[2]}) {
        SCOPED_TRACE(entry.message);
        ASSERT_FALSE(entry.stackTrace.empty());
        EXPECT_EQ(entry.stackTrace.rfind("  at ", 0), 0u);
        // The log's own frames are left out: the trace starts at whoever logged.
        EXPECT_EQ(entry.stackTrace.find("Engine::Log::"), std::string::npos) << entry.stackTrace;
        EXPECT_EQ(entry.stackTrace.find("StackTrace"), std::string::npos) << entry.stackTrace;
    }
}

// The first frame is the function that logged, in every build: an optimising one turns the
// log's entry points into jumps, which leaves them without a frame of their own. The function
// here lives in the platform library and is called from this program, so the first frame must be
// in the library.
int InThisProgram = 0;

TEST_F(LogTest, TheTraceStartsAtTheFunctionThatLogged) {
    Dl_info platform{}, program{};
    if (!::dladdr(reinterpret_cast<void*>(&Engine::AssetBundle::LoadFromFile), &platform) ||
        !::dladdr(&InThisProgram, &program) || !platform.dli_fname || platform.dli_fbase == program.dli_fbase)
        GTEST_SKIP() << "the platform is linked into the test program: its frames cannot be told apart";
    const std::string module =
        std::strrchr(platform.dli_fname, '/') ? std::strrchr(platform.dli_fname, '/') + 1 : platform.dli_fname;
    std::string trace;
    const int token = Engine::Log::AddListener(
        [&](const std::string&, const std::string& stackTrace, Engine::LogLevel) { trace = stackTrace; });
    EXPECT_EQ(Engine::AssetBundle::LoadFromFile("/nonexistent/corvane-bundle"), nullptr);  // logs an error
    Engine::Log::RemoveListener(token);
    const std::string firstLine = trace.substr(0, trace.find('\n'));
    EXPECT_TRUE(firstLine.ends_with("(" + module + ")")) << trace;
}

}  // namespace
