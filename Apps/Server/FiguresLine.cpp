/*
 * Turns a Figures value into one line of text and back. The names and their order are spelled out
 * in both directions, so a change to one function needs the same change in the other. Counters
 * survive the round trip exactly, while tick times come back rounded to three decimals.
 */
#include "Apps/Server/FiguresLine.h"

#include <charconv>
#include <cstdio>

namespace Corvane::Apps {

std::string FormatFigures(const Figures& f) {
    char head[256];
    // Six counters of at most 20 digits plus about 60 characters of names stay below 200, so the
    // buffer holds the largest values.
    std::snprintf(head, sizeof head,
                  "figures ticks %llu clients %llu ready %llu out %llu in %llu disconnects %llu tick-ms ",
                  static_cast<unsigned long long>(f.ticks), static_cast<unsigned long long>(f.clients),
                  static_cast<unsigned long long>(f.ready), static_cast<unsigned long long>(f.bytesOut),
                  static_cast<unsigned long long>(f.bytesIn), static_cast<unsigned long long>(f.disconnects));
    std::string line = head;
    for (std::size_t i = 0; i < f.tickMs.size(); ++i) {
        char value[32];
        std::snprintf(value, sizeof value, i ? ",%.3f" : "%.3f", f.tickMs[i]);
        line += value;
    }
    if (f.tickMs.empty()) line += "-";
    return line;
}

std::optional<Figures> ParseFigures(std::string_view line) {
    constexpr std::string_view prefix = "figures ";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    Figures f;
    // One "name value" pair after the other, in the written order.
    const auto take = [&line](std::string_view name, auto& value) {
        // Takes a pair only if a space follows the name and a space or the end follows the number:
        // "ticks 12 clients 3" yields 12 and leaves "clients 3". from_chars reports a minus sign
        // or a value beyond 64 bits as an error.
        if (line.substr(0, name.size()) != name || line.size() <= name.size() || line[name.size()] != ' ') return false;
        line.remove_prefix(name.size() + 1);
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc() || (end != line.data() + line.size() && *end != ' ')) return false;
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        if (!line.empty()) line.remove_prefix(1);
        return true;
    };
    if (!take("ticks", f.ticks) || !take("clients", f.clients) || !take("ready", f.ready) || !take("out", f.bytesOut) ||
        !take("in", f.bytesIn) || !take("disconnects", f.disconnects))
        return std::nullopt;
    constexpr std::string_view ticks = "tick-ms ";
    if (line.substr(0, ticks.size()) != ticks) return std::nullopt;
    line.remove_prefix(ticks.size());
    // The dash stands for an empty list and has to be tested before the loop, where from_chars
    // would reject it.
    if (line == "-") return f;
    while (!line.empty()) {
        double value = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (error != std::errc()) return std::nullopt;
        f.tickMs.push_back(value);
        line.remove_prefix(static_cast<std::size_t>(end - line.data()));
        if (!line.empty()) {
            if (line[0] != ',') return std::nullopt;
            line.remove_prefix(1);
        }
    }
    return f;
}

}  // namespace Corvane::Apps
