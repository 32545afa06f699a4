#pragma once
// NetworkConst: the fixed numbers of the network runtime that both peers rely on. Their names are
// the ones the system's interface gives, so the unit of each is in its comment.
#include <cstddef>
#include <cstdint>

namespace Corvane::Net {

struct NetworkConst {
    static constexpr const char* DefaultAddress = "localhost";
    static constexpr std::uint16_t DefaultPort = 20974;
    static constexpr double PingIntervalSeconds = 2;
    /// Pings averaged by the round-trip time (the window of its moving average, in samples).
    static constexpr int PingWindow = 6;
    /// Longest text value in UTF-8 bytes (a present text's prefix is 1..65535).
    static constexpr std::size_t MaxStringLength = 65534;
    /// Most network behaviours on one network object (a behaviour's index is one byte on the wire).
    static constexpr int MaxEntityCount = 64;
    /// Batch header in bytes: the 8-byte timestamp.
    static constexpr int HeaderSize = 8;
    /// Message header in bytes: the 2-byte id.
    static constexpr int MessageSize = 2;
    /// Client id of the host's local client.
    static constexpr int HostId = 0;
};

}  // namespace Corvane::Net
