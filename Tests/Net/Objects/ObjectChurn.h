#pragma once
// A probe for sessions whose objects come and go: a behaviour with a synced value, client RPCs
// (one that throws, one that stops the client it runs on, one with scene references), a server
// RPC, and a journal of what each client saw, kept outside the objects so that it outlives the
// copies a destroy takes away.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <corvane/net/objects/NetworkBehaviour.h>
#include <corvane/net/objects/SceneReferences.h>
#include <corvane/net/objects/SyncVar.h>
#include <corvane/net/managers/ClientManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/objects/RpcMethod.h>

namespace ChurnTests {

class Probe : public Corvane::Net::NetworkBehaviour,
              public Corvane::Interface::IStartClient,
              public Corvane::Interface::IStopClient,
              public Corvane::Interface::IStartAuthority,
              public Corvane::Interface::IStopAuthority {
public:
    CORVANE_NETWORK_BEHAVIOUR(Probe, "ChurnTests.Probe")
    CORVANE_SYNC_VAR_HOOK(std::int32_t, mood, OnMood, 0)
    CORVANE_SYNC_VAR(std::int32_t, level, 0)

    CORVANE_CLIENT_RPC(Said, std::int32_t)
    CORVANE_CLIENT_RPC(Boom, std::int32_t)
    CORVANE_CLIENT_RPC(Leave, std::int32_t)
    CORVANE_CLIENT_RPC(Point, Engine::Transform*, Engine::SceneObject*)
    CORVANE_SERVER_RPC(Claim, std::int32_t)
    CORVANE_SERVER_RPC(Halt, std::int32_t)

    /// What happened on a client: (that client's manager, "said 7", "stop", ...).
    static inline std::vector<std::pair<const Corvane::Net::ClientManager*, std::string>> journal;
    /// The references the last Point call resolved to on this copy.
    Engine::Transform* pointedTransform = nullptr;
    Engine::SceneObject* pointedObject = nullptr;
    int pointed = 0;
    std::vector<std::int32_t> claims;
    int startAuthority = 0, stopAuthority = 0;

    /// Makes every probe's ownership callback throw, as faulty game code would.
    static inline bool throwOnOwnerChanged = false;
    /// Makes the mood hook throw on the copies that receive it.
    static inline bool throwOnMood = false;
    int moods = 0;

    void OnMood(std::int32_t, std::int32_t) {
        ++moods;
        if (throwOnMood) throw std::runtime_error("mood hook failed");
    }

    void OnStartClient() override { Note("start"); }
    void OnOwnerChanged() override {
        if (throwOnOwnerChanged) throw std::runtime_error("owner callback failed");
    }
    void OnStopClient() override { Note("stop"); }
    void OnStartAuthority() override { ++startAuthority; }
    void OnStopAuthority() override { ++stopAuthority; }

    void Note(const std::string& what) {
        const Corvane::Net::NetworkObject* own = object;
        journal.emplace_back(own ? own->clientManager() : nullptr, what + " " + std::to_string(objectId()));
    }
    /// This client's journal lines in order.
    static std::vector<std::string> Of(const Corvane::Net::ClientManager* client) {
        std::vector<std::string> lines;
        for (const auto& [who, what] : journal)
            if (who == client) lines.push_back(what);
        return lines;
    }
};

inline void Probe::RpcMethodSaid(std::int32_t word) { Note("said" + std::to_string(word)); }
inline void Probe::RpcMethodBoom(std::int32_t) { throw std::runtime_error("boom from a client RPC body"); }
inline void Probe::RpcMethodLeave(std::int32_t) {
    if (Corvane::Net::ClientManager* client = object ? object->clientManager() : nullptr) client->StopClient();
}
inline void Probe::RpcMethodPoint(Engine::Transform* transform, Engine::SceneObject* go) {
    pointedTransform = transform;
    pointedObject = go;
    ++pointed;
}
inline void Probe::RpcMethodClaim(std::int32_t word) { claims.push_back(word); }
inline void Probe::RpcMethodHalt(std::int32_t) {
    if (Corvane::Net::ServerManager* server = Corvane::Net::NetworkManager::Server()) server->StopServer();
}

}  // namespace ChurnTests
