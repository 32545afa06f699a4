#pragma once
// NetworkUtils: the lookup from object id to network object that the reference codecs decode
// against, and the send-tick rule of the managers. An id resolves in the session whose message
// is being handled on this thread; outside any handler, in the process's default context; without
// one, through a lookup a test installed; else to none.
#include <cmath>
#include <cstdint>

#include <corvane/net/objects/NetworkObject.h>

namespace Corvane::Net {

class NetworkUtils {
public:
    using Lookup = NetworkObject* (*)(std::uint32_t objectId);

    /// The network object with `objectId` in the dispatching context (see ObjectContext::
    /// FindSpawned), else in the default context, else through the installed lookup; or none.
    static NetworkObject* GetNetworkObject(std::uint32_t objectId);
    /// Installs the lookup used where no context is at hand (nullptr: none). For codec tests
    /// without a session; main thread.
    static void SetLookup(Lookup lookup) { installed = lookup; }

    /// Whether the object was placed in a loaded scene (a non-zero scene id on a scene object of
    /// a scene), rather than being made from a template.
    static bool IsSceneObject(const NetworkObject& object);

    /// Whether a tick is due: current >= lastTime + interval. When it is, lastTime snaps down to
    /// a whole multiple of the interval, so a late frame does not shift the later ticks. With
    /// interval 0 every call is due.
    static bool HeartBeat(double current, double interval, double& lastTime) {
        if (current < lastTime + interval) return false;
        if (interval > 0)
            lastTime = interval * static_cast<double>(static_cast<std::int64_t>(std::trunc(current / interval)));
        return true;
    }

    /// A non-negative 32-bit value from the system's secure random source.
    static std::int32_t GenerateRandom();

private:
    static inline Lookup installed = nullptr;
};

}  // namespace Corvane::Net
