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
    /// (message, stack trace, level); called synchronously on the thread that logged. The stack
    /// trace lists the calling frames for every level but Info (empty for Info).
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

}  // namespace Engine
