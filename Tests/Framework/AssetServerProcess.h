#pragma once
// Test helpers around the real asset server: AssetServerProcess starts `corvane-assets serve` on
// a free loopback port with certificates made for the test (a CA created at test time in the
// given folder) and records its per-request log lines; TempFolder is a folder removed at the end.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <corvane/platform/IO/File.h>
#include <corvane/platform/IO/Sha256.h>
#include "Tests/Support/ReadLines.h"

namespace TestSupport {

// Owns one uniquely named folder. Copying is disabled because two owners would both delete the
// same path.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer and
        // `pattern` holds the real name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when something cannot be
        // removed.
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

inline std::string Sha256Hex(std::string_view bytes) {
    return Engine::Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Creates the parent folders first and throws on failure, so a broken setup stops the test at
// once.
inline void WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!Engine::File::WriteAtomic(path, content)) throw std::runtime_error("cannot write " + path);
}

/// Whole file as text; "<missing>" when it cannot be read.
inline std::string ReadText(const std::string& path) {
    auto text = Engine::File::ReadAllText(path);
    return text ? *text : std::string("<missing>");
}

class AssetServerProcess {
public:
    /// Serves `root` on 127.0.0.1 with the development CA in `certFolder` (created if missing).
    AssetServerProcess(const std::string& program, const std::string& root, const std::string& certFolder,
                       const std::vector<std::string>& extra = {}) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> args = {program, "serve", root, "--port", "0", "--certs", certFolder};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // The server goes when the test goes, even when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        caFile = certFolder + "/ca.pem";
        reader = std::thread([this, fd = out[0]] { Read(fd); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (port != 0 || ended) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (port == 0) {
            Stop();
            throw std::runtime_error("corvane-assets did not start");
        }
    }
    ~AssetServerProcess() { Stop(); }

    /// "https://127.0.0.1:PORT"
    [[nodiscard]] std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(port); }

    /// Request lines so far ("127.0.0.1 GET /path 200 123").
    std::vector<std::string> requests() {
        // Returns a copy made under the lock, since the reader thread may append at any moment.
        std::lock_guard lock(mutex);
        return lines;
    }
    void ClearRequests() {
        std::lock_guard lock(mutex);
        lines.clear();
    }
    /// How many logged requests of `method` asked for a path ending in `suffix`.
    int Count(const std::string& method, const std::string& suffix) {
        int count = 0;
        for (const auto& line : requests()) {
            const auto first = line.find(' ');
            const auto second = line.find(' ', first + 1);
            const auto third = line.find(' ', second + 1);
            if (first == std::string::npos || third == std::string::npos) continue;
            const std::string m = line.substr(first + 1, second - first - 1);
            const std::string path = line.substr(second + 1, third - second - 1);
            // The size test must come first: the unsigned subtraction after it would wrap for a
            // path shorter than the suffix.
            if (m == method && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++count;
        }
        return count;
    }

    /// Sends SIGTERM and waits for the process; its wait status.
    int Terminate() {
        int status = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (reader.joinable()) reader.join();
        return status;
    }

    std::string caFile;
    // Zero until the reader has seen the startup line.
    int port = 0;

private:
    void Read(int fd) {
        TestSupport::ReadLines(fd, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            const std::string marker = " at https://127.0.0.1:";
            // Lines starting with "corvane-assets:" are the server's own messages; only one with
            // an address sets the port, and stoi stops at the first non-digit after it. Lines
            // without that prefix are kept as requests.
            if (auto at = line.find(marker); at != std::string::npos && line.rfind("corvane-assets:", 0) == 0)
                port = std::stoi(line.substr(at + marker.size()));
            else if (line.rfind("corvane-assets:", 0) != 0)
                lines.push_back(line);
        });
        std::lock_guard lock(mutex);
        ended = true;
    }
    // Can be called repeatedly: `pid` becomes -1 after the child is reaped, and a joined thread is
    // no longer joinable. Waiting for the child also keeps it from lingering as a zombie.
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (reader.joinable()) reader.join();
    }

    pid_t pid = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<std::string> lines;
    bool ended = false;
};

}  // namespace TestSupport
