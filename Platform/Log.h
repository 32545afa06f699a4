#pragma once
// The engine log: one stream that every layer writes to and the console listens to.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

class Debug {
public:
    /// (message, stack trace, type); called synchronously on the thread that logged.
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    /// Writes the exception's full text (type and message) at exception level.
    static void LogException(const std::exception& e);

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

}  // namespace Engine
