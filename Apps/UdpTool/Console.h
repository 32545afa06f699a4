#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::UdpTool {

// Shared bits of the tool's commands: Ctrl-C handling, terminal detection, number formatting
// and where the UDP layer's own log lines go.
namespace Console {

// Installs SIGINT/SIGTERM handlers that only raise the flag returned by StopRequested().
void CatchStopSignals();
bool StopRequested();

// True when standard output is a terminal (a live status line may rewrite itself).
bool IsTerminal();

std::string Bytes(double bytes);      // "1.2 MB", "930 B"
std::string PerSecond(double count);  // "1.2 k", "870"
std::string Fixed(double value, int digits);

}  // namespace Console

// Routes the UDP layer's log hooks for the lifetime of this object: warnings and errors are
// counted and kept (the first few different ones), and printed at once when `echo` is set;
// information lines are printed only when `verbose` is set, and the first few different ones
// are kept to explain a failure. The hooks are restored on destruction.
class LibraryLog {
public:
    LibraryLog(bool echo, bool verbose);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    uint64_t Warnings() const { return warnings; }
    uint64_t Errors() const { return errors; }
    std::vector<std::string> Kept() const;
    std::vector<std::string> KeptInformation() const;

private:
    static void Keep(std::vector<std::string>& lines, const std::string& line);

    std::atomic<uint64_t> warnings{0};
    std::atomic<uint64_t> errors{0};
    mutable std::mutex mutex;
    std::vector<std::string> kept;
    std::vector<std::string> keptInformation;
};

}  // namespace Corvane::UdpTool
