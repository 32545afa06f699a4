// The list the declarations once needed.
#include <corvane/net/objects/SyncVar.h>

class Listed : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Listed, "Checks.Listed")
    CORVANE_SYNC_VAR(std::int32_t, score, 0)
    CORVANE_SYNC_VARS(score)
};
