#pragma once
// The engine log: one stream that every layer writes to and the console listens to.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogLevel { Info, Warning, Error, Exception, Assertion };

class Log {
public:
    /// (message, stack trace, level); called synchronously on the thread that logged.
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogLevel level)>;

    static void Info(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
    static void Assertion(std::string_view message);
    /// Writes the exception's full text (type and message) at exception level.
    static void Exception(const std::exception& e);

    /// The full text of an exception: its type and message ("std::runtime_error: boom").
    static std::string ExceptionText(const std::exception& e);
    /// The same for a captured exception; "unknown exception" for one that is not a std::exception.
    static std::string ExceptionText(std::exception_ptr error);

    /// The log-message event. Returns a token for RemoveListener.
    static int AddListener(Listener listener);
    static void RemoveListener(int token);

    /// Whether messages are echoed to standard error (on by default; tests may turn it off).
    static void SetEcho(bool echo);
};

/// Old spelling of the log calls, kept until every layer has moved to Log.
using LogType = LogLevel;
struct Debug {
    static void Log(std::string_view message) { Engine::Log::Info(message); }
    static void LogWarning(std::string_view message) { Engine::Log::Warning(message); }
    static void LogError(std::string_view message) { Engine::Log::Error(message); }
    static void LogException(const std::exception& e) { Engine::Log::Exception(e); }
    static int AddListener(Engine::Log::Listener listener) { return Engine::Log::AddListener(std::move(listener)); }
    static void RemoveListener(int token) { Engine::Log::RemoveListener(token); }
    static void SetEcho(bool echo) { Engine::Log::SetEcho(echo); }
};

}  // namespace Engine
