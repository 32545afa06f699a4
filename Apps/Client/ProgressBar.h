#pragma once
// ProgressBar: the client's terminal view of the resource update. On a terminal one live line
// (bundle name, its percentage, the whole update's bytes per second) redrawn at most ten times a
// second; otherwise one plain line per finished bundle. Other lines are printed above the bar.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace Client {

class ProgressBar {
public:
    explicit ProgressBar(bool live);

    /// Bundles to download and their total size (bytes, from the asset info; 0 when unknown).
    void Start(int bundles, std::uint64_t totalBytes);
    /// Progress of one bundle (0..1) whose size is `bytes` (0 when unknown).
    void Update(const std::string& name, float value, std::uint64_t bytes);
    /// Prints a line (above the bar when it is live).
    void Line(const std::string& text);
    /// Ends the bar's line.
    void Finish();

    /// What the bar shows, for a window that shows it too: the latest lines (oldest first), the
    /// bundle being downloaded and its progress.
    [[nodiscard]] const std::deque<std::string>& recentLines() const { return recent; }
    [[nodiscard]] const std::string& bundle() const { return current; }
    [[nodiscard]] float progress() const { return value; }

private:
    void Draw(bool force);
    [[nodiscard]] double BytesPerSecond() const;

    bool live;
    bool drawn = false;
    int count = 0;
    std::uint64_t total = 0;
    std::uint64_t finishedBytes = 0;  // bytes of bundles done in this pass
    std::uint64_t currentBytes = 0;
    std::string current;
    float value = 0.0f;
    std::deque<std::string> recent;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point lastDraw;
};

/// "12.3 MB/s"-style text of a rate.
std::string FormatRate(double bytesPerSecond);

}  // namespace Client
