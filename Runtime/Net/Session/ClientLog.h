#pragma once
// ClientLog: the one gate for the server's log lines that a remote client can cause (a bad
// message, a call it may not make, a budget it overran). A client can send such things as fast as
// its link allows, so each kind of line is written at most once a second, and the next line of that
// kind says how many were held back meanwhile. Lines caused by the server's own code stay plain
// log lines. Process-wide, like the log; main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include <corvane/net/wire/RateLimitedLog.h>
#include <corvane/platform/Time.h>

namespace Corvane::Net {

enum class ClientLogKind : std::uint8_t {
    ReceiveFault,       // a batch that cannot be unbatched or dispatched
    HandlerFailed,      // a message whose handler threw
    UnknownClient,      // a batch from a client id the server does not know
    EntityNoAuthority,  // an entity update for an object the sender does not own
    EntityUndecodable,  // an entity update that does not decode
    RpcNotReady,        // a server RPC before the sender is ready
    RpcNoObject,        // a server RPC for an object that is not spawned
    RpcNotVerified,     // a server RPC on an object the sender does not own
    RpcUnknown,         // a server RPC whose method hash or behaviour index is unknown
    AlreadyReady,       // a ready message from a client that is ready
    OverBudget,         // messages beyond the connection's budget
    BadInput,           // values a client-driven behaviour refused
    Count
};

class ClientLog {
public:
    static constexpr double INTERVAL_SECONDS = 1.0;

    /// One event of `kind`; `makeText()` builds the line only when it is written.
    template <class MakeText>
    static void Warning(ClientLogKind kind, MakeText&& makeText) {
        Table()[Index(kind)].HitWith(Now(), Engine::LogLevel::Warning, makeText);
    }
    template <class MakeText>
    static void Error(ClientLogKind kind, MakeText&& makeText) {
        Table()[Index(kind)].HitWith(Now(), Engine::LogLevel::Error, makeText);
    }
    /// Events of a kind since start or Reset (written or held back).
    [[nodiscard]] static std::uint64_t Count(ClientLogKind kind) { return Table()[Index(kind)].count(); }
    /// Forgets every count and interval (tests that restart the clock).
    static void Reset() {
        for (std::size_t i = 0; i < KINDS; ++i) Table()[i] = RateLimitedLog(Engine::LogLevel::Warning, INTERVAL_SECONDS);
    }

private:
    static constexpr std::size_t KINDS = static_cast<std::size_t>(ClientLogKind::Count);
    static constexpr std::size_t Index(ClientLogKind kind) { return static_cast<std::size_t>(kind); }
    static RateLimitedLog* Table() {
        // Plain values only: nothing to destroy at exit, so a late line during teardown is safe.
        static RateLimitedLog table[KINDS];
        static const bool made = [] {
            for (std::size_t i = 0; i < KINDS; ++i) table[i] = RateLimitedLog(Engine::LogLevel::Warning, INTERVAL_SECONDS);
            return true;
        }();
        (void)made;
        return table;
    }
    static double Now() { return Engine::Time::realTimeAsDouble(); }
};

}  // namespace Corvane::Net
