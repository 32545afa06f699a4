// A target RPC in a private section.
#include <corvane/net/objects/RpcMethod.h>

class Herald : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Herald, "Checks.Herald")

private:
    CORVANE_TARGET_RPC(Announce, std::string)
};
