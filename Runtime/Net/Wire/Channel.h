#pragma once
// Channel: the transport channel a message travels on. One type with the UDP layer's (no 0,
// Reliable 1, Unreliable 2), so values pass between the two without a cast.
#include <corvane/udp/Channel.h>

namespace Corvane::Net {

using Channel = Udp::Channel;

}  // namespace Corvane::Net
