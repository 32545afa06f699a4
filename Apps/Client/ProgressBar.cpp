/*
 * Prints download progress to stdout and keeps the last 40 lines for other displays. Start sets
 * the clock for the rate, Update takes the current bundle's fraction and size, and Finish ends the
 * bar's line. When live, the bar rewrites one terminal line and Line prints above it; otherwise a
 * bundle is printed only when complete.
 */
#include "ProgressBar.h"

#include <cstdio>

namespace Client {

std::string FormatRate(double bytesPerSecond) {
    const char* units[] = {"B/s", "kB/s", "MB/s", "GB/s"};
    int unit = 0;
    // Steps are decimal: 1500000 becomes "1.5 MB/s". GB/s is the last unit, however large the
    // number.
    while (bytesPerSecond >= 1000.0 && unit < 3) {
        bytesPerSecond /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", bytesPerSecond, units[unit]);
    return text;
}

ProgressBar::ProgressBar(bool live) : live(live) {}

void ProgressBar::Start(int bundles, std::uint64_t totalBytes) {
    count = bundles;
    total = totalBytes;
    started = std::chrono::steady_clock::now();
}

double ProgressBar::BytesPerSecond() const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // With 3 MB finished and a 4 MB bundle half done, 5 MB count; after 2 seconds that is 2.5
    // MB/s.
    const double done = static_cast<double>(finishedBytes) + static_cast<double>(currentBytes) * value;
    return seconds > 0.0 ? done / seconds : 0.0;
}

void ProgressBar::Update(const std::string& name, float progress, std::uint64_t bytes) {
    if (name != current) {
        // A new name means the previous bundle is over, so its full size moves to the finished
        // bytes before being replaced.
        if (!current.empty()) finishedBytes += currentBytes;
        current = name;
        currentBytes = bytes;
    }
    value = progress;
    if (!live) {
        if (progress >= 1.0f) {
            std::printf("download %-24s 100.0%%  %s\n", name.c_str(), FormatRate(BytesPerSecond()).c_str());
            recent.push_back("download " + name + " 100%");
            if (recent.size() > 40) recent.pop_front();
        }
        return;
    }
    Draw(progress >= 1.0f);
}

void ProgressBar::Draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second, except when forced, so that the final 100% is not skipped.
    if (!force && drawn && now - lastDraw < std::chrono::milliseconds(100)) return;
    lastDraw = now;
    constexpr int width = 30;
    // Rounds to the nearest cell; value must lie within 0 to 1 for the two parts to add up to the
    // width.
    const int filled = static_cast<int>(value * width + 0.5f);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(width - filled), '.');
    std::printf("\r\033[K[%s] %-24s %5.1f%%  %s", bar.c_str(), current.c_str(), static_cast<double>(value) * 100.0,
                FormatRate(BytesPerSecond()).c_str());
    std::fflush(stdout);
    drawn = true;
}

void ProgressBar::Line(const std::string& text) {
    recent.push_back(text);
    if (recent.size() > 40) recent.pop_front();
    // Clears the bar, prints the text in its place and draws the bar again below.
    if (live && drawn) std::printf("\r\033[K");
    std::printf("%s\n", text.c_str());
    if (live && drawn) Draw(true);
    std::fflush(stdout);
}

void ProgressBar::Finish() {
    if (live && drawn) std::printf("\n");
    drawn = false;
    std::fflush(stdout);
}

}  // namespace Client
