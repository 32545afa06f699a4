#include <corvane/platform/Log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include <corvane/platform/Application.h>
#include <corvane/platform/Demangle.h>

#include <dlfcn.h>
#include <execinfo.h>

namespace Engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextToken = 1;
    bool echo = true;
};

LogState& State() { return detail::ProcessState<LogState>(detail::ProcessSlot::Log); }

const char* Label(LogLevel type) {
    switch (type) {
        case LogLevel::Error:
            return "error";
        case LogLevel::Assertion:
            return "assert";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Info:
            return "info";
        case LogLevel::Exception:
            return "exception";
    }
    return "info";
}

// The calling frames from `caller` (the return address into whoever called the log) on, one
// "  at <function> (<module>)" line each. The start is found by that address, not by counting
// the log's own frames: an optimising build turns the entry points' calls of Write into jumps, so
// they may have no frame at all. Symbols come from the dynamic symbol tables: functions of the
// shared libraries have names, those of a program linked without -rdynamic show as module + offset.
[[gnu::noinline]] std::string StackTrace(const void* caller) {
    constexpr int OwnFrames = 2;  // StackTrace and Write, always there
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    int first = OwnFrames;
    while (first < count && frames[first] != caller) ++first;
    if (first == count) first = OwnFrames;  // an unwinder that reports other addresses: show all
    std::string trace;
    for (int i = first; i < count; ++i) {
        Dl_info info{};
        const void* address = frames[i];
        std::string where;
        if (::dladdr(address, &info) && info.dli_sname) {
            where = Demangle(info.dli_sname);
        } else {
            char offset[32];
            const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
            std::snprintf(offset, sizeof offset, "+0x%zx",
                          static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(address) - base));
            where = offset;
        }
        const char* module = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
        trace += "  at " + where + " (" + (module ? module + 1 : (info.dli_fname ? info.dli_fname : "?")) + ")\n";
    }
    return trace;
}

[[gnu::noinline]] void Write(std::string_view message, LogLevel type, const void* caller) {
    auto& state = State();
    std::vector<Log::Listener> listeners;
    bool echo;
    {
        std::lock_guard lock(state.mutex);
        echo = state.echo;
        for (auto& [token, listener] : state.listeners) listeners.push_back(listener);
    }
    // Warnings and errors carry where they were raised, for the console; information lines do not
    // (they are the bulk of the log and their origin is rarely in question).
    const std::string stackTrace = type != LogLevel::Info && !listeners.empty() ? StackTrace(caller) : std::string();
    const std::string text(message);
    if (echo) std::fprintf(stderr, "[%s] %s\n", Label(type), text.c_str());
    for (auto& listener : listeners) listener(text, stackTrace, type);
}

}  // namespace

// Never inlined, so that the return address each one reads is its caller's.
[[gnu::noinline]] void Log::Info(std::string_view message) {
    Write(message, LogLevel::Info, __builtin_return_address(0));
}
[[gnu::noinline]] void Log::Warning(std::string_view message) {
    Write(message, LogLevel::Warning, __builtin_return_address(0));
}
[[gnu::noinline]] void Log::Error(std::string_view message) {
    Write(message, LogLevel::Error, __builtin_return_address(0));
}
[[gnu::noinline]] void Log::Assertion(std::string_view message) {
    Write(message, LogLevel::Assertion, __builtin_return_address(0));
}
[[gnu::noinline]] void Log::Exception(const std::exception& e) {
    Write(ExceptionText(e), LogLevel::Exception, __builtin_return_address(0));
}

std::string Log::ExceptionText(const std::exception& e) { return Demangle(typeid(e).name()) + ": " + e.what(); }

std::string Log::ExceptionText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return "unknown exception";
    }
}

int Log::AddListener(Listener listener) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const int token = state.nextToken++;
    state.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Log::RemoveListener(int token) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.listeners, [token](const auto& entry) { return entry.first == token; });
}

void Log::SetEcho(bool echo) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

}  // namespace Engine
