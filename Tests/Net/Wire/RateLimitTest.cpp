#include <gtest/gtest.h>

#include <vector>

#include <corvane/net/wire/RateLimitedLog.h>
#include <corvane/net/wire/TokenBucket.h>
#include "Tests/Net/Support/TestSupport.h"

using namespace Corvane::Net;

namespace {

TEST(TokenBucket, ABurstPassesAndAFloodDoesNot) {
    TokenBucket bucket;
    int passed = 0;
    for (int i = 0; i < 50; ++i) passed += bucket.Take(0.0, 10.0) ? 1 : 0;
    EXPECT_EQ(passed, 20);  // two seconds' worth at 10 per second
    EXPECT_FALSE(bucket.Take(0.05, 10.0));
    EXPECT_TRUE(bucket.Take(0.1, 10.0));  // one token refilled
    EXPECT_FALSE(bucket.Take(0.1, 10.0));
    EXPECT_TRUE(bucket.Take(100.0, 0.0));  // no rate, no limit
}

// A log line per interval, with the count of what was held back; steps that do not add up
// exactly in binary must not hold back the line that is due.
TEST(RateLimitedLog, OneLinePerIntervalWithTheHeldBackCount) {
    struct Case {
        double interval, step;
        int hits;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {1.0, 0.5, 5, {"x", "x (1 more since the last report)", "x (1 more since the last report)"}},
        {0.3, 0.1, 7, {"x", "x (2 more since the last report)", "x (2 more since the last report)"}},
        {10.0, 1.0, 12, {"x", "x (9 more since the last report)"}},
    };
    for (const Case& c : cases) {
        NetTest::LogRecorder log;
        RateLimitedLog limiter(Engine::LogLevel::Warning, c.interval);
        double now = 0;
        for (int i = 0; i < c.hits; ++i, now += c.step) limiter.Hit(now, "x");
        std::vector<std::string> lines;
        for (const auto& line : log.lines) lines.push_back(line.message);
        EXPECT_EQ(lines, c.lines) << "interval " << c.interval;
        EXPECT_EQ(limiter.count(), static_cast<std::uint64_t>(c.hits));
    }
}

}  // namespace
