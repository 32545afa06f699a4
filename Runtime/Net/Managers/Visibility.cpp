/*
 * Decides which spawned objects each ready connection is told about, and keeps that relation in
 * both directions: the slots in a view's observed list and the connections in a slot's observers
 * list. Update rebuilds the grid, the everyone list and the owned lists from the server's spawns;
 * UpdateConnection then compares what a view wants with what it observes, and Leave and Enter send
 * the difference. OnSpawn, OnReady, OnNotReady and Forget change the same lists between updates.
 * The lists name objects by slot, so a slot must not pass to another object while a list still
 * names it.
 */
#include <corvane/net/managers/Visibility.h>

#include <algorithm>
#include <cmath>

#include <corvane/net/managers/ServerManager.h>
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/session/NetworkClient.h>
#include <corvane/net/wire/NetworkConst.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Transform.h>

namespace Corvane::Net {

namespace {

const std::vector<NetworkClient*> nobody;

// An object that fails this test is left out of the lists Update builds, so views that observed it
// drop it at their next refresh. The null and alive checks come first because the later ones read
// the object.
bool Seeable(const NetworkObject* object) {
    return object && Engine::Object::IsAlive(object) && !object->isDestroy && object->sceneObject() &&
           object->sceneObject()->selfActive();
}

// Height is ignored, as the grid covers x and z only. Callers compare with squared radii, which
// saves the square root.
float SquaredDistanceXZ(const Engine::Vector3& a, const Engine::Vector3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

// Packs the two cell indexes into one key. With size 16, x = 40 and z = -5 give the cells 2 and
// -1, so the key is 2 * 4000000007 - 1 = 8000000013. Indexes stay within plus and minus 1e9, a
// span smaller than the multiplier, so two different cells cannot share a key, and the product
// still fits in 64 bits.
std::int64_t Visibility::CellOf(float x, float z) const {
    const float size = setting.cellSize > 0 ? setting.cellSize : 1.0f;
    // Far-off or non-finite positions share the outermost cells instead of overflowing.
    const auto index = [size](float v) {
        const float cell = std::floor(v / size);
        // Written as a negated comparison so that NaN, for which every ordered comparison is
        // false, lands here too and never reaches the integer cast.
        if (!(cell > -1e9f)) return std::int64_t{-1000000000};
        return static_cast<std::int64_t>(std::min(cell, 1e9f));
    };
    return index(x) * 4000000007LL + index(z);
}

// Creates the view when there is none. References to map elements survive later insertions, so a
// caller may hold the result until the view is erased.
Visibility::ClientView& Visibility::ViewOf(NetworkClient& connection) {
    ClientView& view = views[connection.clientId];
    if (view.connection != &connection) {
        // A new connection under an id that an earlier one had: nothing of the old one holds.
        view = ClientView();
        view.connection = &connection;
    }
    return view;
}

const Visibility::ClientView* Visibility::FindView(const NetworkClient& connection) const {
    const auto found = views.find(connection.clientId);
    return found != views.end() && found->second.connection == &connection ? &found->second : nullptr;
}

Visibility::ClientView* Visibility::FindView(const NetworkClient& connection) {
    const auto found = views.find(connection.clientId);
    return found != views.end() && found->second.connection == &connection ? &found->second : nullptr;
}

// Returns the object's slot, assigning one at first sight. A free slot is taken before the vectors
// grow; slots and objectAt grow together, so one index is valid in both. Growth may move the
// elements of slots, so a reference into it must not be held across this call.
std::uint32_t Visibility::SlotOf(std::uint32_t objectId) {
    const auto [found, fresh] = slotOf.try_emplace(objectId, 0);
    if (!fresh) return found->second;
    std::uint32_t slot = 0;
    if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(slots.size());
        slots.emplace_back();
        objectAt.push_back(nullptr);
    }
    ObjectView& view = slots[slot];
    view = ObjectView();
    view.objectId = objectId;
    view.live = true;
    found->second = slot;
    return slot;
}

const Visibility::ObjectView* Visibility::Find(std::uint32_t objectId) const {
    const auto found = slotOf.find(objectId);
    return found == slotOf.end() ? nullptr : &slots[found->second];
}

// Positions, owned lists and viewpoints are computed afresh here, while the observed lists carry
// over, since they record what each client has already been sent.
void Visibility::Update(const VisibilitySetting& value) {
    setting = value;
    // Slots given up since the last update become free here, together with the clearing of the
    // lists that could still name them.
    freeSlots.insert(freeSlots.end(), releasedSlots.begin(), releasedSlots.end());
    releasedSlots.clear();
    for (auto& [key, list] : cells) list.clear();
    everyone.clear();
    for (auto& [id, view] : views) {
        view.owned.clear();
        view.hasViewpoint = false;
    }
    // An object that is not seeable this time keeps its slot but has no pointer in it, so it
    // cannot be entered.
    std::fill(objectAt.begin(), objectAt.end(), nullptr);
    for (const auto& [id, handle] : server.spawns) {
        NetworkObject* object = handle.get();
        if (!Seeable(object)) continue;
        const std::uint32_t slot = SlotOf(id);
        objectAt[slot] = object;
        const Engine::Vector3 at = object->transform()->position();
        slots[slot].position = at;
        // An owned object is listed in the owner's view whatever its mode, which is how an
        // OwnerOnly object is found although it joins neither the grid nor the everyone list.
        if (NetworkClient* owner = object->connection) {
            if (ClientView* view = FindView(*owner)) {
                view->owned.push_back(slot);
                // Compared, never dereferenced: the connection's player object may be gone.
                if (owner->playerObject == object) {
                    view->viewpoint = at;
                    view->hasViewpoint = true;
                }
            }
        }
        switch (Mode(*object)) {
            case VisibilityMode::Grid:
                cells[CellOf(at.x, at.z)].push_back(slot);
                break;
            case VisibilityMode::Everyone:
                everyone.push_back(slot);
                break;
            case VisibilityMode::OwnerOnly:
                break;
        }
    }
    server.copies.clear();
    for (const auto& [id, connection] : server.clients) server.copies.push_back(connection.get());
    // Works from a local copy, because a game callback run by a spawn may change the server's
    // clients during the loop. IsCurrent is asked before each pointer is used.
    const std::vector<NetworkClient*> targets = server.copies;
    server.copies.clear();
    // Each connection's view is refreshed every STAGGER_TICKS updates, a share of the connections
    // at each (objects move far less than the hysteresis in that time).
    ++round;
    for (NetworkClient* connection : targets) {
        if (!server.IsCurrent(connection) || !connection->isReady) continue;
        // An empty view is refreshed at every update, so a newcomer does not wait for its turn.
        // Otherwise client 4 is due when round + 4 is divisible by 3: at round 5, then at round 8.
        ClientView& view = ViewOf(*connection);
        if (view.observed.empty() ||
            (round + static_cast<std::uint32_t>(connection->clientId)) % STAGGER_TICKS == 0)
            UpdateConnection(view);
    }
}

// Compares sets by stamping slots with a number unique to this pass, which avoids clearing flags
// or building hash sets: seen means observed before the pass, mark means wanted now. Wanted but
// not seen enters; observed but not marked leaves.
void Visibility::UpdateConnection(ClientView& view) {
    NetworkClient& connection = *view.connection;
    // Incremented before use, so the zero marks of a fresh slot match no pass.
    const std::uint32_t gen = ++generation;
    entering.clear();
    leaving.clear();
    for (const std::uint32_t slot : view.observed) slots[slot].seen = gen;
    // One slot may be asked for several times, for instance by an owner standing near its own grid
    // object. The mark lets only the first request count, so entering holds no duplicates.
    const auto want = [&](std::uint32_t slot) {
        ObjectView& record = slots[slot];
        if (record.mark == gen) return;
        record.mark = gen;
        if (record.seen != gen) entering.push_back(slot);
    };
    if (connection.clientId == NetworkConst::HostId) {
        // The host's local client shares the server's objects: it sees every one of them.
        for (const auto& [id, handle] : server.spawns)
            if (NetworkObject* object = handle.get(); Seeable(object)) {
                // The spawns are walked directly, so this may meet an object spawned since the
                // last update; its slot and pointer are therefore set here as well.
                const std::uint32_t slot = SlotOf(id);
                objectAt[slot] = object;
                want(slot);
            }
    } else {
        for (const std::uint32_t slot : view.owned) want(slot);
        for (const std::uint32_t slot : everyone) want(slot);
        // Without a viewpoint nothing is taken from the grid, so grid objects the connection does
        // not own leave its view.
        if (view.hasViewpoint) {
            const float radius = std::max(setting.viewRadius, 0.0f);
            const float keep = radius + std::max(setting.hysteresis, 0.0f);
            const float size = setting.cellSize > 0 ? setting.cellSize : 1.0f;
            const Engine::Vector3 at = view.viewpoint;
            // The search covers the larger radius, or objects kept by the hysteresis would be
            // missed. With the defaults keep is 45 and the cell 16, so reach is 3 and 7 by 7 cells
            // are looked up.
            const auto reach = static_cast<std::int64_t>(std::ceil(keep / size));
            const std::int64_t cx = static_cast<std::int64_t>(std::floor(at.x / size));
            const std::int64_t cz = static_cast<std::int64_t>(std::floor(at.z / size));
            const float inner = radius * radius;
            const float outer = keep * keep;
            for (std::int64_t x = cx - reach; x <= cx + reach; ++x)
                for (std::int64_t z = cz - reach; z <= cz + reach; ++z) {
                    // The key must be formed as in CellOf. Using find rather than the index
                    // operator avoids adding an empty list for each vacant cell.
                    const auto found = cells.find(x * 4000000007LL + z);
                    if (found == cells.end()) continue;
                    for (const std::uint32_t slot : found->second) {
                        const ObjectView& record = slots[slot];
                        const float d = SquaredDistanceXZ(record.position, at);
                        // With radius 40 and hysteresis 5, an object 43 away has d = 1849, between
                        // 1600 and 2025: it stays if already observed but does not enter.
                        if (d <= inner || (d <= outer && record.seen == gen)) want(slot);
                    }
                }
        }
    }
    // Collected first and removed afterwards, because Leave reorders the observed list that this
    // loop walks.
    for (const std::uint32_t slot : view.observed)
        if (slots[slot].mark != gen) leaving.push_back(slot);
    // In id order, so that what a client is sent does not depend on the slots.
    const auto byId = [this](std::uint32_t a, std::uint32_t b) { return slots[a].objectId < slots[b].objectId; };
    std::sort(leaving.begin(), leaving.end(), byId);
    for (const std::uint32_t slot : leaving) Leave(view, slot);
    std::sort(entering.begin(), entering.end(), byId);
    for (const std::uint32_t slot : entering) {
        // A game callback run by an earlier spawn may have dropped the connection.
        if (!server.IsCurrent(&connection) || !connection.isReady) return;
        // Read again for each slot, since a callback of an earlier spawn may have removed this
        // object; Forget then has cleared both the pointer and the live flag.
        NetworkObject* object = objectAt[slot];
        if (slots[slot].live && Seeable(object) && object->objectId == slots[slot].objectId)
            Enter(view, slot, *object);
    }
}

// Does nothing if the view already has the slot, so no object is spawned twice for a client. Both
// lists are updated before the message is sent, so code run by the spawn already finds the
// connection among the observers.
void Visibility::Enter(ClientView& view, std::uint32_t slot, NetworkObject& object) {
    if (std::find(view.observed.begin(), view.observed.end(), slot) != view.observed.end()) return;
    view.observed.push_back(slot);
    slots[slot].observers.push_back(view.connection);
    server.SendSpawnMessage(*view.connection, object);
}

// The last entry fills the gap in the observed list, whose order carries no meaning. The despawn
// message is sent only if the slot was really observed.
void Visibility::Leave(ClientView& view, std::uint32_t slot) {
    const auto at = std::find(view.observed.begin(), view.observed.end(), slot);
    if (at == view.observed.end()) return;
    *at = view.observed.back();
    view.observed.pop_back();
    auto& list = slots[slot].observers;
    list.erase(std::remove(list.begin(), list.end(), view.connection), list.end());
    server.SendLifecycle(*view.connection, DespawnMessage(slots[slot].objectId));
}

// Shows a new object at once instead of at the next update. It is compared with the viewpoints of
// the last update and joins the grid or the everyone list only when Update rebuilds them.
void Visibility::OnSpawn(NetworkObject& object) {
    if (!Seeable(&object) || object.objectId == 0) return;
    const std::uint32_t slot = SlotOf(object.objectId);
    objectAt[slot] = &object;
    const Engine::Vector3 at = object.transform()->position();
    slots[slot].position = at;
    const VisibilityMode mode = Mode(object);
    const float inner = setting.viewRadius * setting.viewRadius;
    server.copies.clear();
    for (const auto& [id, connection] : server.clients) server.copies.push_back(connection.get());
    const std::vector<NetworkClient*> targets = server.copies;
    server.copies.clear();
    for (NetworkClient* connection : targets) {
        // The live flag is tested for each connection, because a callback of the previous spawn
        // may already have removed the object.
        if (!server.IsCurrent(connection) || !connection->isReady || !slots[slot].live) continue;
        ClientView& view = ViewOf(*connection);
        bool sees = connection->clientId == NetworkConst::HostId || object.connection == connection ||
                    mode == VisibilityMode::Everyone;
        // Only the inner radius counts, as nobody can have observed a new object before: at 43
        // away with radius 40 it is not shown.
        if (!sees && mode == VisibilityMode::Grid && view.hasViewpoint)
            sees = SquaredDistanceXZ(at, view.viewpoint) <= inner;
        if (sees) Enter(view, slot, object);
    }
}

// Uses the lists of the last update. A view made just now has no viewpoint or owned list yet, so a
// connection other than the host's starts with the objects visible to everyone and gets the rest
// from later updates.
void Visibility::OnReady(NetworkClient& connection) { UpdateConnection(ViewOf(connection)); }

// Sends no despawns; it only unlinks. The observers lists hold raw pointers, so the connection
// must be taken out of them before it goes away.
void Visibility::OnNotReady(NetworkClient& connection) {
    const auto found = views.find(connection.clientId);
    if (found == views.end() || found->second.connection != &connection) return;
    for (const std::uint32_t slot : found->second.observed) {
        auto& list = slots[slot].observers;
        list.erase(std::remove(list.begin(), list.end(), &connection), list.end());
    }
    views.erase(found);
}

// Unlinks the object without sending anything; the returned connections let the caller tell them.
std::vector<NetworkClient*> Visibility::Forget(const NetworkObject& object) {
    // Modes are keyed by address, so a stale entry could pass to a later object allocated at the
    // same place. It is erased even when the object has no slot.
    modes.erase(&object);
    const auto found = slotOf.find(object.objectId);
    if (found == slotOf.end()) return {};
    const std::uint32_t slot = found->second;
    slotOf.erase(found);
    ObjectView& record = slots[slot];
    // Taken out before the record is reset, which would discard the list.
    std::vector<NetworkClient*> observers = std::move(record.observers);
    record = ObjectView();
    objectAt[slot] = nullptr;
    // Reused only from the next update on: until then the grid and the owned lists may still
    // name the slot, and must not find another object in it.
    releasedSlots.push_back(slot);
    for (NetworkClient* connection : observers)
        if (ClientView* view = FindView(*connection)) {
            auto& list = view->observed;
            if (const auto at = std::find(list.begin(), list.end(), slot); at != list.end()) {
                *at = list.back();
                list.pop_back();
            }
        }
    return observers;
}

// Grid is stored as the absence of an entry, so the map holds only the exceptions and Mode can
// skip the lookup while there are none.
void Visibility::SetMode(const NetworkObject& object, VisibilityMode mode) {
    if (mode == VisibilityMode::Grid) {
        modes.erase(&object);
    } else {
        modes[&object] = mode;
    }
}

VisibilityMode Visibility::Mode(const NetworkObject& object) const {
    if (modes.empty()) return VisibilityMode::Grid;
    const auto found = modes.find(&object);
    return found == modes.end() ? VisibilityMode::Grid : found->second;
}

// Forgets everything without sending despawns. The generation counter runs on.
void Visibility::Clear() {
    slots.clear();
    freeSlots.clear();
    releasedSlots.clear();
    slotOf.clear();
    objectAt.clear();
    views.clear();
    modes.clear();
    cells.clear();
    everyone.clear();
}

// The reference points into the slot's record, so it must not be kept across calls that add or
// forget objects.
const std::vector<NetworkClient*>& Visibility::Observers(std::uint32_t objectId) const {
    const ObjectView* view = Find(objectId);
    return view ? view->observers : nobody;
}

bool Visibility::Observes(const NetworkClient& connection, std::uint32_t objectId) const {
    const ObjectView* view = Find(objectId);
    return view && std::find(view->observers.begin(), view->observers.end(), &connection) != view->observers.end();
}

const std::vector<std::uint32_t>* Visibility::Observed(const NetworkClient& connection) const {
    const ClientView* view = FindView(connection);
    return view ? &view->observed : nullptr;
}

// The tick is stored with the index, so FrameAt gives -1 for any other tick and no pass is needed
// to reset old indexes.
void Visibility::SetFrame(std::uint32_t objectId, std::int32_t index, std::int32_t tick) {
    const auto found = slotOf.find(objectId);
    if (found == slotOf.end()) return;
    slots[found->second].frame = index;
    slots[found->second].frameTick = tick;
}

// When there is no viewpoint, at is left as it was.
bool Visibility::Viewpoint(const NetworkClient& connection, Engine::Vector3& at) const {
    const ClientView* view = FindView(connection);
    if (!view || !view->hasViewpoint) return false;
    at = view->viewpoint;
    return true;
}

}  // namespace Corvane::Net
