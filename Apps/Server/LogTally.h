#pragma once
// LogTally: listens to the engine's log for a program's lifetime. Warnings and errors are
// counted and the first few different ones kept for the summary; with `echo` errors are printed
// at once, with `verbose` warnings and information lines too (the UDP layer warns once per
// disconnect, which the programs already report in their own lines). The engine's own echo is switched
// off meanwhile, so that a thousand connects do not flood the terminal.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvane::Apps {

class LogTally {
public:
    LogTally(bool echo, bool verbose);
    ~LogTally();
    LogTally(const LogTally&) = delete;
    LogTally& operator=(const LogTally&) = delete;

    [[nodiscard]] std::uint64_t warnings() const { return warningCount; }
    [[nodiscard]] std::uint64_t errors() const { return errorCount; }
    /// The first different warning and error lines, prefixed with their level.
    [[nodiscard]] const std::vector<std::string>& kept() const { return lines; }
    /// Session ends by reason ("Goodbye", "Local", ...). Ordinary ones (goodbyes, this side
    /// stopping) are counted here only; the others are warnings too.
    [[nodiscard]] const std::map<std::string, std::uint64_t>& sessionEnds() const { return ends; }
    /// Copies of a network singleton that gave way ("…单例重复！"), one per extra client in the process.
    [[nodiscard]] std::uint64_t singletonCopiesDropped() const { return singletonCopies; }
    /// " Goodbye 50 Timeout 1", or " none".
    [[nodiscard]] std::string SessionEndsText() const;

private:
    int token = 0;
    std::uint64_t warningCount = 0;
    std::uint64_t errorCount = 0;
    std::vector<std::string> lines;
    std::map<std::string, std::uint64_t> ends;
    std::uint64_t singletonCopies = 0;
};

}  // namespace Corvane::Apps
