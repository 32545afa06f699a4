// The naming macro in a class's default (private) section.
#include <corvane/net/objects/SyncVar.h>

class Unnamed : public Corvane::Net::NetworkBehaviour {
    CORVANE_NETWORK_BEHAVIOUR(Unnamed, "Checks.Unnamed")
};
