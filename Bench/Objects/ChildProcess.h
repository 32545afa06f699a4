#pragma once
// ChildProcess: a program the benchmark starts, with its standard output and error in a file
// that the benchmark reads line by line while it runs, and its CPU time read from /proc. The
// child gets SIGTERM should the benchmark die first; the destructor stops it (SIGTERM, then
// SIGKILL after a grace period) if it still runs. Linux only.
#include <sys/types.h>

#include <string>
#include <vector>

namespace Corvane::Bench {

class ChildProcess {
public:
    /// Starts `program` with `arguments`; its output goes to `outputFile`. Check running().
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, std::string outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return child; }
    /// Started and not yet reaped.
    [[nodiscard]] bool running();
    /// The exit code once it ended by itself (-1 before, or when a signal ended it).
    [[nodiscard]] int exitCode() const { return code; }
    /// Every complete line it wrote so far.
    [[nodiscard]] std::vector<std::string> Lines() const;
    /// The first line starting with `prefix`, empty when there is none (yet).
    [[nodiscard]] std::string FindLine(const std::string& prefix) const;
    /// CPU time of all its threads so far, seconds (nanosecond resolution where the kernel keeps
    /// schedule statistics, else clock ticks); 0 once it is gone.
    [[nodiscard]] double CpuSeconds() const;
    /// Sends SIGTERM (it stops cleanly), waits up to `graceSeconds`, then SIGKILL.
    void Stop(double graceSeconds = 10);
    /// Waits up to `seconds` for it to end by itself; true when it did.
    bool Wait(double seconds);
    [[nodiscard]] const std::string& output() const { return outputFile; }

private:
    pid_t child = -1;
    int code = -1;
    std::string outputFile;
};

}  // namespace Corvane::Bench
