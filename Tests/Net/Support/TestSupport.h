#pragma once
// Helpers shared by the serialization tests: hex byte strings and a log recorder.
#include <cstdint>
#include <string>
#include <vector>

#include <corvane/net/managers/DiscoverySocket.h>
#include <corvane/net/wire/Hex.h>
#include <corvane/net/wire/NetworkGenerator.h>
#include <corvane/net/wire/NetworkWriter.h>
#include <corvane/platform/Log.h>

namespace NetTest {

/// "05 00 4D" -> {0x05, 0x00, 0x4D}.
inline std::vector<std::uint8_t> Bytes(const std::string& hex) { return Corvane::Net::ParseHex(hex); }

/// The writer's content as "05 00 4D".
inline std::string Hex(const Corvane::Net::NetworkWriter& writer) {
    std::string text = writer.ToString();
    for (char& ch : text)
        if (ch == '-') ch = ' ';
    return text;
}

/// Records every log line while alive and keeps them off the console.
class LogRecorder {
public:
    struct Line {
        std::string message;
        Engine::LogLevel type;
    };
    LogRecorder() {
        Engine::Log::SetEcho(false);
        token_ =
            Engine::Log::AddListener([this](const std::string& message, const std::string&, Engine::LogLevel type) {
                lines.push_back({message, type});
            });
    }
    ~LogRecorder() {
        Engine::Log::RemoveListener(token_);
        Engine::Log::SetEcho(true);
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<Line> lines;

private:
    int token_;
};

/// A UDP port free on loopback right now (for a test's own discovery or game port).
inline std::uint16_t FreeLoopbackPort() {
    Corvane::Net::DiscoverySocket probe;
    probe.Open(0, 0x7F000001);
    return probe.localPort();
}

/// Fills the codec slots once for the whole test program.
inline void Boot() { Corvane::Net::NetworkGenerator::RuntimeInitializeOnLoad(); }

}  // namespace NetTest
