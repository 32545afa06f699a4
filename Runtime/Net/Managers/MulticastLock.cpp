#include <corvane/net/managers/MulticastLock.h>

namespace Corvane::Net {

// No platform here needs the lock: desktop and server systems deliver broadcast datagrams to
// every bound socket. An Android build supplies its own Acquire/Release through the Java bridge
// (activity.getSystemService("wifi").createMulticastLock("lock").acquire()).
void MulticastLock::Acquire() {}

void MulticastLock::Release() { held = false; }

}  // namespace Corvane::Net
