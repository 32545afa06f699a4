#pragma once
// FiguresLine: the server's own figures, once a second on one line that programs parse
// (corvane-server --figures, corvane-game --figures; read by corvane-objects-bench):
//   figures ticks T clients C ready R out B in B disconnects D tick-ms a,b,c
// Counters are totals since the server started; "tick-ms" lists the work of every frame that ran
// a send tick since the previous line, in milliseconds. CPU is not on the line: a reader takes the
// whole process's from /proc/PID/stat.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Apps {

struct Figures {
    std::uint64_t ticks = 0;
    std::uint64_t clients = 0;
    std::uint64_t ready = 0;
    std::uint64_t bytesOut = 0;  // batches handed to the transport
    std::uint64_t bytesIn = 0;
    std::uint64_t disconnects = 0;
    std::vector<double> tickMs;
};

std::string FormatFigures(const Figures& figures);
/// Nothing for any other line.
std::optional<Figures> ParseFigures(std::string_view line);

}  // namespace Corvane::Apps
