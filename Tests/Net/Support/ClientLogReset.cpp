// The gate on client-caused server lines is process-wide and lets one line of a kind through per
// second. Tests in one process would otherwise hold back each other's lines (a case looking for
// its line finds it swallowed by the test before), so every test starts with fresh gates.
#include <gtest/gtest.h>

#include <corvane/net/session/ClientLog.h>

namespace {

class ResetClientLog : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Corvane::Net::ClientLog::Reset(); }
};

// Registered before main: the listener list takes ownership.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetClientLog);
    return true;
}();

}  // namespace
