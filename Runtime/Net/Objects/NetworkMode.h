#pragma once
// The two state enumerations of the network runtime: which halves run in this process, and
// how far the client half has got with its connection.
#include <cstdint>

namespace Corvane::Net {

enum class NetworkMode : std::uint8_t { None = 0, Client = 1, Server = 2, Host = 3 };

enum class ConnectState : std::uint8_t { Disconnected = 0, Connecting = 1, Connected = 2 };

}  // namespace Corvane::Net
