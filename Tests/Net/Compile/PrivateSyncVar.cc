// A sync var in a private section: its accessors would be unreachable.
#include <corvane/net/objects/SyncVar.h>

class Hidden : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Hidden, "Checks.Hidden")

private:
    CORVANE_SYNC_VAR(std::int32_t, score, 0)
};
