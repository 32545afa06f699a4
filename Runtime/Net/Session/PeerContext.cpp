#include <corvane/net/session/PeerContext.h>

#include <corvane/net/session/Transport.h>

namespace Corvane::Net {

namespace {
// Defined here, in the session library, so that every library and loaded module of the process
// shares the one variable.
thread_local PeerContext* dispatching = nullptr;
}  // namespace

PeerContext* PeerContext::Dispatching() { return dispatching; }

PeerContext::DispatchScope::DispatchScope(PeerContext& context) : previous(dispatching) { dispatching = &context; }

PeerContext::DispatchScope::~DispatchScope() { dispatching = previous; }

FixedPeerContext::FixedPeerContext(Transport* transport, std::int32_t tickRate, SessionSetting* setting)
    : ownTransport(transport), ownTickRate(tickRate), ownSetting(setting) {}

Transport* FixedPeerContext::transport() const { return ownTransport.get(); }

}  // namespace Corvane::Net
