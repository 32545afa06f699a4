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

const std::vector<NetworkClient*> Nobody;

bool Seeable(const NetworkObject* object) {
    return Engine::Object::IsAlive(object) && !object->isDestroy && object->sceneObject() &&
           object->sceneObject()->selfActive();
}

float SquaredDistanceXZ(const Engine::Vector3& a, const Engine::Vector3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

std::int64_t Visibility::CellOf(float x, float z) const {
    const float size = setting.cellSize > 0 ? setting.cellSize : 1.0f;
    // Far-off or non-finite positions share the outermost cells instead of overflowing.
    const auto index = [size](float v) {
        const float cell = std::floor(v / size);
        if (!(cell > -1e9f)) return std::int64_t{-1000000000};
        return static_cast<std::int64_t>(std::min(cell, 1e9f));
    };
    return index(x) * 4000000007LL + index(z);
}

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

void Visibility::Update(const VisibilitySetting& value) {
    setting = value;
    for (auto& [key, list] : cells) list.clear();
    everyone.clear();
    for (auto& [id, view] : views) {
        view.owned.clear();
        view.hasViewpoint = false;
    }
    for (const auto& [id, object] : server.spawns) {
        if (!Seeable(object)) continue;
        const Engine::Vector3 at = object->transform()->position();
        objects[id].position = at;
        if (NetworkClient* owner = object->connection) {
            ClientView* view = nullptr;
            if (const auto found = views.find(owner->clientId);
                found != views.end() && found->second.connection == owner)
                view = &found->second;
            if (view) {
                view->owned.push_back(object);
                // Compared, never dereferenced: the connection's player object may be gone.
                if (owner->playerObject == object) {
                    view->viewpoint = at;
                    view->hasViewpoint = true;
                }
            }
        }
        switch (Mode(*object)) {
            case VisibilityMode::Grid:
                cells[CellOf(at.x, at.z)].push_back(object);
                break;
            case VisibilityMode::Everyone:
                everyone.push_back(object);
                break;
            case VisibilityMode::OwnerOnly:
                break;
        }
    }
    server.copies.clear();
    for (const auto& [id, connection] : server.clients) server.copies.push_back(connection.get());
    const std::vector<NetworkClient*> targets = server.copies;
    server.copies.clear();
    for (NetworkClient* connection : targets) {
        if (!server.IsCurrent(connection) || !connection->isReady) continue;
        UpdateConnection(ViewOf(*connection));
    }
}

void Visibility::UpdateConnection(ClientView& view) {
    NetworkClient& connection = *view.connection;
    ++generation;
    entering.clear();
    leaving.clear();
    const auto want = [&](NetworkObject* object) {
        ObjectView& record = objects[object->objectId];
        if (record.mark == generation) return;
        record.mark = generation;
        if (view.observed.count(object->objectId) == 0) entering.push_back(object);
    };
    if (connection.clientId == NetworkConst::HostId) {
        // The host's local client shares the server's objects: it sees every one of them.
        for (const auto& [id, object] : server.spawns)
            if (Seeable(object)) want(object);
    } else {
        for (NetworkObject* object : view.owned) want(object);
        for (NetworkObject* object : everyone) want(object);
        if (view.hasViewpoint) {
            const float radius = std::max(setting.viewRadius, 0.0f);
            const float keep = radius + std::max(setting.hysteresis, 0.0f);
            const float size = setting.cellSize > 0 ? setting.cellSize : 1.0f;
            const Engine::Vector3 at = view.viewpoint;
            const auto reach = static_cast<std::int64_t>(std::ceil(keep / size));
            const std::int64_t cx = static_cast<std::int64_t>(std::floor(at.x / size));
            const std::int64_t cz = static_cast<std::int64_t>(std::floor(at.z / size));
            const float inner = radius * radius;
            const float outer = keep * keep;
            for (std::int64_t x = cx - reach; x <= cx + reach; ++x)
                for (std::int64_t z = cz - reach; z <= cz + reach; ++z) {
                    const auto found = cells.find(x * 4000000007LL + z);
                    if (found == cells.end()) continue;
                    for (NetworkObject* object : found->second) {
                        const float d = SquaredDistanceXZ(objects[object->objectId].position, at);
                        if (d <= inner || (d <= outer && view.observed.count(object->objectId) != 0)) want(object);
                    }
                }
        }
    }
    for (const std::uint32_t id : view.observed) {
        const auto found = objects.find(id);
        if (found == objects.end() || found->second.mark != generation) leaving.push_back(id);
    }
    std::sort(leaving.begin(), leaving.end());
    for (const std::uint32_t id : leaving) Leave(view, id);
    std::sort(entering.begin(), entering.end(),
              [](const NetworkObject* a, const NetworkObject* b) { return a->objectId < b->objectId; });
    for (NetworkObject* object : entering) {
        // A game callback run by an earlier spawn may have dropped the connection.
        if (!server.IsCurrent(&connection) || !connection.isReady) return;
        if (Seeable(object)) Enter(view, *object);
    }
}

void Visibility::Enter(ClientView& view, NetworkObject& object) {
    if (!view.observed.insert(object.objectId).second) return;
    objects[object.objectId].observers.push_back(view.connection);
    server.SendSpawnMessage(*view.connection, object);
}

void Visibility::Leave(ClientView& view, std::uint32_t objectId) {
    if (view.observed.erase(objectId) == 0) return;
    if (const auto found = objects.find(objectId); found != objects.end()) {
        auto& list = found->second.observers;
        list.erase(std::remove(list.begin(), list.end(), view.connection), list.end());
    }
    server.SendLifecycle(*view.connection, DespawnMessage(objectId));
}

void Visibility::OnSpawn(NetworkObject& object) {
    if (!Seeable(&object)) return;
    const Engine::Vector3 at = object.transform()->position();
    objects[object.objectId].position = at;
    const VisibilityMode mode = Mode(object);
    const float inner = setting.viewRadius * setting.viewRadius;
    server.copies.clear();
    for (const auto& [id, connection] : server.clients) server.copies.push_back(connection.get());
    const std::vector<NetworkClient*> targets = server.copies;
    server.copies.clear();
    for (NetworkClient* connection : targets) {
        if (!server.IsCurrent(connection) || !connection->isReady || object.objectId == 0) continue;
        ClientView& view = ViewOf(*connection);
        bool sees = connection->clientId == NetworkConst::HostId || object.connection == connection ||
                    mode == VisibilityMode::Everyone;
        if (!sees && mode == VisibilityMode::Grid && view.hasViewpoint)
            sees = SquaredDistanceXZ(at, view.viewpoint) <= inner;
        if (sees) Enter(view, object);
    }
}

void Visibility::OnReady(NetworkClient& connection) { UpdateConnection(ViewOf(connection)); }

void Visibility::OnNotReady(NetworkClient& connection) {
    const auto found = views.find(connection.clientId);
    if (found == views.end() || found->second.connection != &connection) return;
    for (const std::uint32_t id : found->second.observed)
        if (const auto object = objects.find(id); object != objects.end()) {
            auto& list = object->second.observers;
            list.erase(std::remove(list.begin(), list.end(), &connection), list.end());
        }
    views.erase(found);
}

std::vector<NetworkClient*> Visibility::Forget(const NetworkObject& object) {
    modes.erase(&object);
    const auto found = objects.find(object.objectId);
    if (found == objects.end()) return {};
    std::vector<NetworkClient*> observers = std::move(found->second.observers);
    objects.erase(found);
    for (NetworkClient* connection : observers)
        if (const auto view = views.find(connection->clientId);
            view != views.end() && view->second.connection == connection)
            view->second.observed.erase(object.objectId);
    return observers;
}

void Visibility::SetMode(const NetworkObject& object, VisibilityMode mode) {
    if (mode == VisibilityMode::Grid) {
        modes.erase(&object);
    } else {
        modes[&object] = mode;
    }
}

VisibilityMode Visibility::Mode(const NetworkObject& object) const {
    const auto found = modes.find(&object);
    return found == modes.end() ? VisibilityMode::Grid : found->second;
}

void Visibility::Clear() {
    objects.clear();
    views.clear();
    modes.clear();
    cells.clear();
    everyone.clear();
}

const std::vector<NetworkClient*>& Visibility::Observers(std::uint32_t objectId) const {
    const auto found = objects.find(objectId);
    return found == objects.end() ? Nobody : found->second.observers;
}

bool Visibility::Observes(const NetworkClient& connection, std::uint32_t objectId) const {
    const ClientView* view = FindView(connection);
    return view && view->observed.count(objectId) != 0;
}

const std::unordered_set<std::uint32_t>* Visibility::Observed(const NetworkClient& connection) const {
    const ClientView* view = FindView(connection);
    return view ? &view->observed : nullptr;
}

bool Visibility::Viewpoint(const NetworkClient& connection, Engine::Vector3& at) const {
    const ClientView* view = FindView(connection);
    if (!view || !view->hasViewpoint) return false;
    at = view->viewpoint;
    return true;
}

}  // namespace Corvane::Net
