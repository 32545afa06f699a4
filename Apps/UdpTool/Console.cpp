#include "Console.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <corvane/udp/Log.h>

namespace Corvane::UdpTool {

namespace {

// A type that a signal handler may write while the interrupted code reads it.
volatile std::sig_atomic_t stopFlag = 0;

void OnStopSignal(int) { stopFlag = 1; }

constexpr size_t KEPT_LINES = 8;

}  // namespace

namespace Console {

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stopFlag != 0; }

bool IsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::string Fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Bytes(double bytes) {
    if (bytes >= 1e9) return Fixed(bytes / 1e9, 2) + " GB";
    if (bytes >= 1e6) return Fixed(bytes / 1e6, 2) + " MB";
    if (bytes >= 1e3) return Fixed(bytes / 1e3, 1) + " KB";
    return Fixed(bytes, 0) + " B";
}

std::string PerSecond(double count) {
    if (count >= 1e6) return Fixed(count / 1e6, 2) + " M";
    // The k form starts at 10000: 9500 prints as "9500", 12345 as "12.3 k".
    if (count >= 1e4) return Fixed(count / 1e3, 1) + " k";
    return Fixed(count, 0);
}

}  // namespace Console

LibraryLog::LibraryLog(bool echo, bool verbose) {
    Udp::Log::Info = [this, verbose](const std::string& line) {
        {
            std::lock_guard lock(mutex);
            Keep(keptInformation, line);
        }
        if (verbose) std::fprintf(stdout, "%s\n", line.c_str());
    };
    Udp::Log::Warn = [this, echo](const std::string& line) {
        ++warnings;
        {
            std::lock_guard lock(mutex);
            Keep(kept, "warning: " + line);
        }
        if (echo) std::fprintf(stderr, "warning: %s\n", line.c_str());
    };
    Udp::Log::Error = [this, echo](const std::string& line) {
        ++errors;
        {
            std::lock_guard lock(mutex);
            Keep(kept, "error: " + line);
        }
        if (echo) std::fprintf(stderr, "error: %s\n", line.c_str());
    };
}

// The hooks captured this object, so they must go before its members do.
LibraryLog::~LibraryLog() { Udp::Log::Reset(); }

void LibraryLog::Keep(std::vector<std::string>& lines, const std::string& line) {
    // Once the list is full, new lines are dropped here, while the warning and error counters
    // still go up.
    if (lines.size() >= KEPT_LINES) return;
    for (const std::string& known : lines) {
        if (known == line) return;
    }
    lines.push_back(line);
}

std::vector<std::string> LibraryLog::Kept() const {
    std::lock_guard lock(mutex);
    return kept;
}

std::vector<std::string> LibraryLog::KeptInformation() const {
    std::lock_guard lock(mutex);
    return keptInformation;
}

}  // namespace Corvane::UdpTool
