#pragma once
#include <functional>
#include <string>

namespace Corvane::Udp {

// The three process-wide log hooks of the UDP layer. Until replaced, Info and Warn print a line to
// standard output and Error to standard error. Replace them before the first client or server
// runs (they are plain globals, not synchronised). An empty hook swallows its lines.
class Log {
public:
    using Callback = std::function<void(const std::string&)>;

    static Callback Info;
    static Callback Warn;
    static Callback Error;

    // Restores the console defaults.
    static void Reset();
};

// Call sites of the library go through these so that an emptied hook is simply silent.
namespace LogLine {
void Info(const std::string& text);
void Warn(const std::string& text);
void Error(const std::string& text);
}  // namespace LogLine

}  // namespace Corvane::Udp
