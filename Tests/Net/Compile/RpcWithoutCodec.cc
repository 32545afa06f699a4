// An RPC parameter whose type has no value codec.
#include <corvane/net/objects/RpcMethod.h>

struct Order {
    int count = 0;
};

class Shop : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Shop, "Checks.Shop")
    CORVANE_SERVER_RPC(Buy, std::int32_t, Order)
};
