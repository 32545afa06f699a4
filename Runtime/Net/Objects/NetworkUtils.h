#pragma once
// NetworkUtils: the lookup from object id to network object that the reference codecs decode
// against, and the send-tick rule of the managers. The network manager installs the real lookup
// (server spawns while the server runs, else the client's); until then every id resolves to none.
#include <cmath>
#include <cstdint>

#include <corvane/net/objects/NetworkObject.h>

namespace Corvane::Net {

class NetworkUtils {
public:
    using Lookup = NetworkObject* (*)(std::uint32_t objectId);

    /// The network object with `objectId`, or none.
    static NetworkObject* GetNetworkObject(std::uint32_t objectId) {
        return lookup_ && objectId != 0 ? lookup_(objectId) : nullptr;
    }
    /// Installs the lookup (nullptr: none resolves). Main thread, before networking starts.
    static void SetLookup(Lookup lookup) { lookup_ = lookup; }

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
    static inline Lookup lookup_ = nullptr;
};

}  // namespace Corvane::Net
