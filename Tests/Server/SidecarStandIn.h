#pragma once
// SidecarStandIn: a small stand-in for the Agones SDK sidecar's REST interface (the real sidecar
// runs only inside a Kubernetes pod), served by cpp-httplib on 127.0.0.1. It answers the calls
// the game server makes (POST /ready, /health, /shutdown, PUT /metadata/label) and records each
// with its arrival time; the first `failFirst` calls of a path can be answered with 503 to act out
// a sidecar that is not ready yet. ChildProcess runs a program with its output read line by line.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Tests/Support/ReadLines.h"

namespace TestSupport {

using Clock = std::chrono::steady_clock;

struct SidecarCall {
    std::string method;
    std::string path;
    std::string body;
    Clock::time_point at;
    int status = 200;
};

class SidecarStandIn {
public:
    /// A free loopback TCP port (bound once and released, so nothing listens there yet).
    static int FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(fd);
            throw std::runtime_error("no free port");
        }
        close(fd);
        return ntohs(address.sin_port);
    }

    /// Listens on 127.0.0.1:`port` (0: a free one).
    explicit SidecarStandIn(int port = 0, std::map<std::string, int> failFirst = {}) : failFirst(std::move(failFirst)) {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            SidecarCall call{request.method, request.path, request.body, Clock::now(), 200};
            int& failures = this->failFirst[request.path];
            if (failures > 0) {
                --failures;
                call.status = 503;
            }
            calls.push_back(call);
            response.status = call.status;
            response.set_content("{}", "application/json");
            changed.notify_all();
        };
        for (const char* path : {"/ready", "/health", "/shutdown"}) server.Post(path, handler);
        server.Put("/metadata/label", handler);
        if (port == 0) {
            this->port = server.bind_to_any_port("127.0.0.1");
        } else if (server.bind_to_port("127.0.0.1", port)) {
            this->port = port;
        }
        if (this->port <= 0) throw std::runtime_error("the sidecar stand-in cannot listen");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SidecarStandIn() {
        server.stop();
        thread.join();
    }

    std::vector<SidecarCall> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    /// Calls of one path, in order.
    std::vector<SidecarCall> Calls(const std::string& path) { return Only(Calls(), path); }
    static std::vector<SidecarCall> Only(const std::vector<SidecarCall>& calls, const std::string& path) {
        std::vector<SidecarCall> picked;
        for (auto& call : calls)
            if (call.path == path) picked.push_back(call);
        return picked;
    }
    /// Waits until `done(calls)` holds (it runs under the stand-in's lock: it must look only at
    /// the calls it is given); false after `seconds`.
    bool WaitFor(const std::function<bool(const std::vector<SidecarCall>&)>& done, double seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done(calls); });
    }
    bool WaitForPath(const std::string& path, double seconds) {
        return WaitFor(
            [&](const std::vector<SidecarCall>& all) {
                for (const auto& call : all)
                    if (call.path == path && call.status == 200) return true;
                return false;
            },
            seconds);
    }
    /// The player label values the stand-in accepted, in order.
    std::vector<std::string> Labels() { return Labels(Calls()); }
    static std::vector<std::string> Labels(const std::vector<SidecarCall>& calls, const std::string& key = "players") {
        std::vector<std::string> values;
        for (const auto& call : Only(calls, "/metadata/label")) {
            if (call.status != 200) continue;
            const auto json = nlohmann::json::parse(call.body, nullptr, false);
            if (json.is_object() && json.value("key", "") == key) values.push_back(json.value("value", ""));
        }
        return values;
    }

    int port = 0;

private:
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SidecarCall> calls;
    std::map<std::string, int> failFirst;
};

/// Gaps between consecutive calls, seconds.
inline std::vector<double> Gaps(const std::vector<SidecarCall>& calls) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < calls.size(); ++i)
        gaps.push_back(std::chrono::duration<double>(calls[i].at - calls[i - 1].at).count());
    return gaps;
}

class ChildProcess {
public:
    ChildProcess(std::vector<std::string> args, std::vector<std::string> environment = {}) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            // The child goes when the test goes, even when the test crashes.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            for (auto& variable : environment) putenv(variable.data());
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + args[0]);
        }
        reader = std::thread([this, fd = out[0]] { Read(fd); });
    }
    ~ChildProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait(10);
        }
        if (reader.joinable()) reader.join();
    }

    void Signal(int signal) {
        if (pid > 0) kill(pid, signal);
    }
    /// Exit code, -1 when still running after `seconds` (or killed by a signal).
    int Wait(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (pid > 0) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                pid = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (reader.joinable()) reader.join();
        return code;
    }
    /// Waits for a line containing `text`; the line, or "" after `seconds`.
    std::string WaitForLine(const std::string& text, double seconds) {
        std::unique_lock lock(mutex);
        std::string found;
        changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            for (const auto& line : lines)
                if (line.find(text) != std::string::npos) {
                    found = line;
                    return true;
                }
            return ended;
        });
        return found;
    }
    std::string Output() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& line : lines) all += line + "\n";
        return all;
    }

private:
    void Read(int fd) {
        TestSupport::ReadLines(fd, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    }

    pid_t pid = -1;
    int code = -1;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    bool ended = false;
};

}  // namespace TestSupport
