// An RPC parameter taken as an rvalue reference: the invoker passes the argument it read.
#include <corvane/net/objects/RpcMethod.h>

class Mailbox : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Mailbox, "Checks.Mailbox")
    CORVANE_CLIENT_RPC(Deliver, std::string&&)
};
