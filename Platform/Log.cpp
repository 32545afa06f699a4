#include "Platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include <cxxabi.h>

namespace Engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::pair<int, Debug::Listener>> listeners;
    int nextToken = 1;
    bool echo = true;
};

LogState& State() {
    static LogState state;
    return state;
}

const char* Label(LogType type) {
    switch (type) {
        case LogType::Error:
            return "error";
        case LogType::Assert:
            return "assert";
        case LogType::Warning:
            return "warning";
        case LogType::Log:
            return "info";
        case LogType::Exception:
            return "exception";
    }
    return "info";
}

void Write(std::string_view message, LogType type, const std::string& stackTrace = {}) {
    auto& state = State();
    std::vector<Debug::Listener> listeners;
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

std::string TypeName(const std::exception& e) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(e).name();
    std::free(demangled);
    return name;
}

}  // namespace

void Debug::Log(std::string_view message) { Write(message, LogType::Log); }
void Debug::LogWarning(std::string_view message) { Write(message, LogType::Warning); }
void Debug::LogError(std::string_view message) { Write(message, LogType::Error); }
void Debug::LogAssertion(std::string_view message) { Write(message, LogType::Assert); }
void Debug::LogException(const std::exception& e) { Write(ExceptionText(e), LogType::Exception); }

std::string Debug::ExceptionText(const std::exception& e) { return TypeName(e) + ": " + e.what(); }

std::string Debug::ExceptionText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return "unknown exception";
    }
}

int Debug::AddListener(Listener listener) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const int token = state.nextToken++;
    state.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Debug::RemoveListener(int token) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase_if(state.listeners, [token](const auto& entry) { return entry.first == token; });
}

void Debug::SetEcho(bool echo) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

}  // namespace Engine
