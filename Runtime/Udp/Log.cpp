/*
 * Passes the library's log lines to three replaceable hooks that start out printing to the
 * console; the LogLine functions test a hook before the call because invoking an empty
 * std::function throws.
 */
#include <corvane/udp/Log.h>

#include <cstdio>

namespace Corvane::Udp {

namespace {
void PrintOut(const std::string& text) { std::fprintf(stdout, "%s\n", text.c_str()); }
void PrintErr(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
}  // namespace

Log::Callback Log::Info = PrintOut;
Log::Callback Log::Warn = PrintOut;
Log::Callback Log::Error = PrintErr;

void Log::Reset() {
    Info = PrintOut;
    Warn = PrintOut;
    Error = PrintErr;
}

namespace LogLine {
void Info(const std::string& text) {
    if (Log::Info) Log::Info(text);
}
void Warn(const std::string& text) {
    if (Log::Warn) Log::Warn(text);
}
void Error(const std::string& text) {
    if (Log::Error) Log::Error(text);
}
}  // namespace LogLine

}  // namespace Corvane::Udp
