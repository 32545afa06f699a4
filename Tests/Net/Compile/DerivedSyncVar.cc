// A class deriving from one with sync vars declares its own.
#include <corvane/net/objects/SyncVar.h>

class Base : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Base, "Checks.Base")
    CORVANE_SYNC_VAR(std::int32_t, health, 0)
};

class Derived : public Base {
public:
    CORVANE_NETWORK_BEHAVIOUR(Derived, "Checks.Derived")
    CORVANE_SYNC_VAR(std::int32_t, armour, 0)
};
