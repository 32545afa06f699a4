// A sync var whose type has no value codec.
#include <corvane/net/objects/SyncVar.h>

struct Loot {
    int weight = 0;
    bool operator==(const Loot&) const = default;
};

class Chest : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Chest, "Checks.Chest")
    CORVANE_SYNC_VAR(Loot, loot)
};
