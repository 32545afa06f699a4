// Must compile: 64 sync vars, every kind of declaration, and members after the macros that keep
// the access their own section gives them (a private hook included).
#include <corvane/net/objects/RpcMethod.h>
#include <corvane/net/objects/SyncVar.h>

#define EIGHT(p)                             \
    CORVANE_SYNC_VAR(std::int32_t, p##0, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##1, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##2, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##3, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##4, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##5, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##6, 0)  \
    CORVANE_SYNC_VAR(std::int32_t, p##7, 0)

class Full : public Corvane::Net::NetworkBehaviour {
public:
    CORVANE_NETWORK_BEHAVIOUR(Full, "Checks.Full")
    EIGHT(a) EIGHT(b) EIGHT(c) EIGHT(d) EIGHT(e) EIGHT(f) EIGHT(g)
    CORVANE_SYNC_VAR(std::string, h0)
    CORVANE_SYNC_VAR(float, h1, 1.0f)
    CORVANE_SYNC_VAR(std::optional<std::string>, h2)
    CORVANE_SYNC_VAR(std::vector<std::uint8_t>, h3)
    CORVANE_SYNC_VAR(Engine::Vector3, h4)
    CORVANE_SYNC_VAR_OBJECT(h5)
    CORVANE_SYNC_VAR_SCENE_OBJECT(h6)
    CORVANE_SYNC_VAR_HOOK(std::int32_t, h7, OnLast, 0)
    CORVANE_SERVER_RPC(Ask, std::int32_t, const std::string&)
    CORVANE_CLIENT_RPC_ON(Unreliable, Tell, std::optional<Engine::Vector3>)
    CORVANE_TARGET_RPC(Whisper, std::vector<std::uint8_t>)

private:
    int secret = 0;
    void OnLast(std::int32_t, std::int32_t) { ++secret; }
};

static_assert(Full::CorvaneSyncIndex_h7 == 63, "the 64th declaration is bit 63");

template <class T>
concept SeesSecret = requires(T& t) { t.secret; };
template <class T>
concept SeesHook = requires(T& t) { t.OnLast(0, 0); };
template <class T>
concept SeesNetworkApi = requires(T& t, Corvane::Net::NetworkClient* target, Corvane::Net::NetworkWriter& writer) {
    t.Networka0();
    t.Networka0(1);
    t.Networkh5(nullptr);
    t.Ask(1, std::string("x"));
    t.Tell(std::optional<Engine::Vector3>());
    t.Whisper(target, std::vector<std::uint8_t>());
    t.SerializeSyncVars(writer, true);
};
static_assert(!SeesSecret<Full>, "a private member after the macros stays private");
static_assert(!SeesHook<Full>, "a private hook stays private");
static_assert(SeesNetworkApi<Full>, "the declared network API is public");
