#pragma once
// Visibility: interest management of a server, on when the network settings ask for it. Each
// ready connection observes the objects within the view radius of its player object (its
// viewpoint), found through a grid of square cells over x and z; an object it already observes
// stays until it is farther than the radius plus the hysteresis, so that one at the edge does
// not flap. A connection always observes the objects it owns; game code can make an object
// visible to everyone (the match state) or to its owner only. The host's own local client
// observes everything (it shares the server's objects).
//
// Objects entering a connection's view are spawned for it with their current state and objects
// leaving it are despawned for it, with the ordinary spawn and despawn messages. The server
// manager owns this and asks it whom to send an object's state and calls to.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <corvane/platform/Math/Math.h>

namespace Corvane::Net {

class NetworkClient;
class NetworkObject;
class ServerManager;

enum class VisibilityMode : std::uint8_t {
    /// Seen by the connections whose view it is in (and by its owner).
    Grid,
    /// Seen by every ready connection.
    Everyone,
    /// Seen by its owner only.
    OwnerOnly,
};

struct VisibilitySetting {
    float cellSize = 16;
    float viewRadius = 40;
    float hysteresis = 5;
};

class Visibility {
public:
    explicit Visibility(ServerManager& server) : server(server) {}

    /// Recomputes the ready connections' views from where the objects are now (each one every
    /// few calls): spawns what entered a view, despawns what left it.
    void Update(const VisibilitySetting& setting);
    /// A newly spawned object: who sees it now gets its spawn.
    void OnSpawn(NetworkObject& object);
    /// A connection that became ready: what it sees now is spawned for it.
    void OnReady(NetworkClient& connection);
    /// A connection that is no longer ready (or has left) observes nothing.
    void OnNotReady(NetworkClient& connection);
    /// The object leaves every connection (despawn or destroy); returns who observed it.
    std::vector<NetworkClient*> Forget(const NetworkObject& object);
    void SetMode(const NetworkObject& object, VisibilityMode mode);
    [[nodiscard]] VisibilityMode Mode(const NetworkObject& object) const;
    void Clear();

    /// Who observes the object (empty for one nobody sees).
    [[nodiscard]] const std::vector<NetworkClient*>& Observers(std::uint32_t objectId) const;
    [[nodiscard]] bool Observes(const NetworkClient& connection, std::uint32_t objectId) const;
    /// The slots of the objects the connection observes (none: it has no view); see IdAt.
    [[nodiscard]] const std::vector<std::uint32_t>* Observed(const NetworkClient& connection) const;
    [[nodiscard]] std::uint32_t IdAt(std::uint32_t slot) const { return slots[slot].objectId; }
    /// The index the server gave the object's record in this tick's frame (-1: none).
    void SetFrame(std::uint32_t objectId, std::int32_t index, std::int32_t tick);
    [[nodiscard]] std::int32_t FrameAt(std::uint32_t slot, std::int32_t tick) const {
        const ObjectView& view = slots[slot];
        return view.frameTick == tick ? view.frame : -1;
    }
    /// Where the connection looks from (its player object, as of the last update); false for none.
    [[nodiscard]] bool Viewpoint(const NetworkClient& connection, Engine::Vector3& at) const;

private:
    // Objects sit in dense slots, so that the per-connection work indexes a vector instead of
    // hashing ids.
    struct ObjectView {
        std::uint32_t objectId = 0;
        bool live = false;
        std::vector<NetworkClient*> observers;
        Engine::Vector3 position{0.0f};
        // Generation marks of the connection being updated: it wants the object / observes it.
        std::uint32_t mark = 0;
        std::uint32_t seen = 0;
        std::int32_t frame = -1;
        std::int32_t frameTick = 0;
    };
    struct ClientView {
        NetworkClient* connection = nullptr;
        std::vector<std::uint32_t> observed;
        std::vector<std::uint32_t> owned;
        Engine::Vector3 viewpoint{0.0f};
        bool hasViewpoint = false;
    };

    ClientView& ViewOf(NetworkClient& connection);
    [[nodiscard]] const ClientView* FindView(const NetworkClient& connection) const;
    ClientView* FindView(const NetworkClient& connection);
    std::uint32_t SlotOf(std::uint32_t objectId);
    [[nodiscard]] const ObjectView* Find(std::uint32_t objectId) const;
    // One connection's view against the grid of the last update.
    void UpdateConnection(ClientView& view);
    void Enter(ClientView& view, std::uint32_t slot, NetworkObject& object);
    void Leave(ClientView& view, std::uint32_t slot);
    [[nodiscard]] std::int64_t CellOf(float x, float z) const;

    ServerManager& server;
    VisibilitySetting setting;
    std::vector<ObjectView> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<std::uint32_t> releasedSlots;
    std::unordered_map<std::uint32_t, std::uint32_t> slotOf;
    std::unordered_map<std::int32_t, ClientView> views;
    std::unordered_map<const NetworkObject*, VisibilityMode> modes;
    // Grid objects' slots by cell, rebuilt each update (the vectors keep their room), and the
    // objects of this update by slot.
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells;
    std::vector<std::uint32_t> everyone;
    std::vector<NetworkObject*> objectAt;
    std::uint32_t generation = 0;
    /// Updates over which the connections' view refreshes are spread (see Update).
    static constexpr std::uint32_t STAGGER_TICKS = 3;
    std::uint32_t round = 0;
    // Scratch of one connection's update.
    std::vector<std::uint32_t> entering;
    std::vector<std::uint32_t> leaving;
};

}  // namespace Corvane::Net
