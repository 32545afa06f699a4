/*
 * Runs a program by fork and exec with its output sent to a file, and follows it by polling.
 * running() is the one place that reaps the child: it stores the exit code and resets `child` to
 * -1, and Wait, Stop and the destructor all rely on it. A positive `child` therefore means a
 * process not yet reaped, whose pid can be signalled or looked up in /proc. Output is read back
 * from the file on each call, so Lines and FindLine still work after the child has ended.
 */
#include "Bench/Objects/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace Corvane::Bench {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           std::string outputFile)
    : outputFile(std::move(outputFile)) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings inside `all`, so `all` must be complete before this loop
    // and stay unchanged until execv.
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int out = ::open(this->outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    const pid_t parent = getpid();
    child = fork();
    if (child == 0) {
        // Never outlive the benchmark.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, its death signal would never come; a changed
        // parent pid reveals that.
        if (getppid() != parent) _exit(127);
        // The copies made by dup2 don't inherit O_CLOEXEC, so they survive execv while `out`
        // itself closes.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const int none = ::open("/dev/null", O_RDONLY);
        if (none >= 0) dup2(none, STDIN_FILENO);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        // _exit skips the stdio buffers copied from the parent, which exit would flush a second
        // time.
        _exit(127);
    }
    ::close(out);
}

ChildProcess::~ChildProcess() {
    if (child > 0) Stop(5);
}

bool ChildProcess::running() {
    if (child <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == 0) return true;
    if (done == child) code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Once reaped, the pid may be reused by the system, so forget it before anything can signal
    // it.
    child = -1;
    return false;
}

bool ChildProcess::Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The state is checked before the deadline, so Wait(0) still polls once, and a child that
    // never started counts as ended.
    while (running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::Stop(double graceSeconds) {
    if (!running()) return;
    kill(child, SIGTERM);
    if (Wait(graceSeconds)) return;
    kill(child, SIGKILL);
    Wait(5);
}

std::vector<std::string> ChildProcess::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(outputFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = 0;
    // Text after the last newline is left out as unfinished: "a\nb" gives just "a".
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        // A status line redrawn in place on a terminal: the part after the last carriage return.
        if (const auto cr = line.rfind('\r'); cr != std::string::npos) line = line.substr(cr + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string ChildProcess::FindLine(const std::string& prefix) const {
    for (const auto& line : Lines())
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

double ChildProcess::CpuSeconds() const {
    if (child <= 0) return 0;
    const std::string base = "/proc/" + std::to_string(child);
    // Each thread's time on a CPU in nanoseconds: finer than the clock ticks of /proc/PID/stat.
    double total = 0;
    bool any = false;
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream in(base + "/task/" + entry->d_name + "/schedstat");
            unsigned long long nanoseconds = 0;
            if (in >> nanoseconds) {
                total += static_cast<double>(nanoseconds) * 1e-9;
                any = true;
            }
        }
        closedir(tasks);
    }
    if (any) return total;
    // Fields 14 and 15 of /proc/PID/stat: user and system time in clock ticks. The command name
    // (field 2) may hold spaces, so count from its closing parenthesis.
    std::ifstream in(base + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    unsigned long long user = 0, system = 0;
    // `close + 2` skips the parenthesis and space to field 3; one character and ten numbers are
    // then discarded, up to field 13.
    if (std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace Corvane::Bench
