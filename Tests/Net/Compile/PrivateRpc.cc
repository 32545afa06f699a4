// An RPC in a protected section: its sender would be unreachable from game code.
#include <corvane/net/objects/RpcMethod.h>

class Guard : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Guard, "Checks.Guard")

protected:
    CORVANE_SERVER_RPC(Open, std::int32_t)
};
