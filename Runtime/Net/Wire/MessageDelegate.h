#pragma once
// MessageDelegate: the type-erased handler a manager keeps per message id. It reads the payload
// from the reader (positioned just behind the id) and runs the typed handler.
#include <functional>

#include <corvane/net/wire/Channel.h>
#include <corvane/net/wire/NetworkReader.h>

namespace Corvane::Net {

class NetworkPeer;

using MessageDelegate = std::function<void(NetworkPeer* connection, NetworkReader& reader, Channel channel)>;

}  // namespace Corvane::Net
