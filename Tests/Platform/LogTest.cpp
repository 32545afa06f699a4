#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
