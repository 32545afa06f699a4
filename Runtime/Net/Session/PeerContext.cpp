#include <corvane/net/session/PeerContext.h>

#include <corvane/net/session/Transport.h>

namespace Corvane::Net {

FixedPeerContext::FixedPeerContext(Transport* transport, std::int32_t tickRate, SessionSetting* setting)
    : ownTransport(transport), ownTickRate(tickRate), ownSetting(setting) {}

Transport* FixedPeerContext::transport() const { return ownTransport.get(); }

}  // namespace Corvane::Net
