/*
 * Collects log lines in memory so a test can count exact texts or prefixes afterwards. The hooks
 * are shared, so a second live capture would take over the first one's lines.
 */
#pragma once
#include <string>
#include <vector>

#include <corvane/udp/Log.h>

namespace Corvane::Udp::Testing {

// Routes the three log hooks into vectors for the lifetime of the object.
class LogCapture {
public:
    LogCapture() {
        Log::Info = [this](const std::string& text) { info.push_back(text); };
        Log::Warn = [this](const std::string& text) { warn.push_back(text); };
        Log::Error = [this](const std::string& text) { error.push_back(text); };
    }
    ~LogCapture() { Log::Reset(); }
    // The hooks point at this object: a copy would hold vectors that no hook fills, and its
    // destructor would reset the hooks under the original.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static int Count(const std::vector<std::string>& lines, const std::string& text) {
        int count = 0;
        for (const auto& line : lines) count += line == text ? 1 : 0;
        return count;
    }
    static int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
        int count = 0;
        for (const auto& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    std::vector<std::string> info;
    std::vector<std::string> warn;
    std::vector<std::string> error;
};

}  // namespace Corvane::Udp::Testing
