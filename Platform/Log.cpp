#include "Platform/Log.h"

#include <cstdio>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Platform/Application.h"
#include "Platform/Demangle.h"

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

void Write(std::string_view message, LogLevel type, const std::string& stackTrace = {}) {
    auto& state = State();
    std::vector<Log::Listener> listeners;
    bool echo;
    {
        std::lock_guard lock(state.mutex);
        echo = state.echo;
        for (auto& [token, listener] : state.listeners) listeners.push_back(listener);
    }
    const std::string text(message);
    if (echo) std::fprintf(stderr, "[%s] %s\n", Label(type), text.c_str());
    for (auto& listener : listeners) listener(text, stackTrace, type);
}

}  // namespace

void Log::Info(std::string_view message) { Write(message, LogLevel::Info); }
void Log::Warning(std::string_view message) { Write(message, LogLevel::Warning); }
void Log::Error(std::string_view message) { Write(message, LogLevel::Error); }
void Log::Assertion(std::string_view message) { Write(message, LogLevel::Assertion); }
void Log::Exception(const std::exception& e) { Write(ExceptionText(e), LogLevel::Exception); }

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
