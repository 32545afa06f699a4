/*
 * Runs the match on the server: Start spawns the match state and the first items, then Update
 * gathers players and items from the server's spawn table, limits movement, settles pickups,
 * refreshes panel and standings, and publishes time and leader until the clock reaches zero. Start
 * has to succeed first, because Update returns at once without it. The server pointer is borrowed,
 * so the manager must outlive the updates. Scores live on the player objects while standings keeps
 * a copy by object id; leader, winner and StandingsText read that copy.
 */
#include "Game/Arena.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/MatchState.h"
#include "Game/PlayerListPanel.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/objects/NetworkTransform.h>
#include <corvane/net/objects/NetworkTemplates.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Transform.h>

namespace Game {

// The generator is seeded once and serves the whole match, so an added or reordered draw in
// SpawnItem moves the later items too.
Arena::Arena(ArenaRules rules, std::vector<ItemKind> kinds)
    : rules(rules), kinds(std::move(kinds)), random(rules.seed) {}

MatchState* Arena::state() const { return match.get(); }

bool Arena::Start(Corvane::Net::ServerManager& manager, double now) {
    // SpawnItem draws an index from 0 to kinds.size() - 1; with no kinds that unsigned subtraction
    // would wrap to a huge index.
    if (kinds.empty()) {
        Engine::Log::Error("Arena: no item kinds (is the table ItemDataTable loaded?)");
        return false;
    }
    if (!manager.isActive) {
        Engine::Log::Error("Arena: the server is not running");
        return false;
    }
    server = &manager;
    Engine::SceneObject* object = Corvane::Net::NetworkTemplates::Instantiate(MatchState::AssetId);
    if (!object) {
        Engine::Log::Error("Arena: the templates are not registered");
        return false;
    }
    match = object->GetComponent<MatchState>();
    // Every player follows the match, wherever it stands (under interest management).
    if (auto* network = object->GetComponent<Corvane::Net::NetworkObject>())
        server->SetVisibility(*network, Corvane::Net::VisibilityMode::Everyone);
    server->Spawn(object);
    startTime = now;
    // Set only after the match state is spawned, so a Start that returned false leaves Update
    // idle.
    started = true;
    if (MatchState* state = match.get()) state->NetworksecondsLeft(rules.seconds);
    for (int i = 0; i < rules.items; ++i) SpawnItem();
    // The players' panel: loaded on first use, filled by the next updates once it is there.
    if (auto* ui = Corvane::GlobalManager::UI()) ui->Show<PlayerListPanel>();
    return true;
}

void Arena::SpawnItem() {
    Engine::SceneObject* object = Corvane::Net::NetworkTemplates::Instantiate(ArenaItem::AssetId);
    if (!object) return;
    std::uniform_real_distribution<float> where(-rules.halfSize, rules.halfSize);
    std::uniform_int_distribution<std::size_t> which(0, kinds.size() - 1);
    // Two draws in a fixed order, x before z, each within the half size; the kind is drawn third.
    const float x = where(random), z = where(random);
    // Place and kind are set before Spawn, so the item is complete when the server takes it.
    object->transform()->SetLocalPosition(Engine::Vector3(x, 0.0f, z));
    object->GetComponent<ArenaItem>()->NetworkitemId(kinds[which(random)].id);
    server->Spawn(object);
    ++counts.itemsSpawned;
}

void Arena::Update(double now) {
    if (!started || finished || !server || !server->isActive) return;
    // Gathered up front because pickups destroy and spawn objects below. An item spawned during
    // this update is not in the list and can first be taken in the next one.
    std::vector<ArenaPlayer*> players;
    std::vector<Corvane::Net::NetworkObject*> items;
    for (const auto& [id, object] : server->spawns) {
        Engine::SceneObject* sceneObject = object ? object->sceneObject() : nullptr;
        if (!sceneObject) continue;
        if (auto* player = sceneObject->GetComponent<ArenaPlayer>()) players.push_back(player);
        if (sceneObject->GetComponent<ArenaItem>()) items.push_back(object.get());
    }
    // A player walks inside the arena at its speed: the server clamps what a client claims.
    for (ArenaPlayer* player : players) {
        auto* walk = player->GetComponent<Corvane::Net::NetworkTransform>();
        if (!walk) continue;
        // With the default rules the edge is 8 + 1 = 9 and the top speed 4 * 1.5 = 6 units a
        // second.
        const float edge = rules.halfSize + rules.reach;
        walk->useBounds = true;
        walk->boundsMin = Engine::Vector3(-edge, -edge, -edge);
        walk->boundsMax = Engine::Vector3(edge, edge, edge);
        walk->maxSpeed = rules.playerSpeed * 1.5f;  // room for the jitter of the clients' clocks
    }
    // Where each player counts for pickups: remote players where the server sees them, the host's
    // own where it was hostDelaySeconds ago.
    std::vector<Engine::Vector3> places;
    for (ArenaPlayer* player : players) {
        Engine::Vector3 place = player->transform()->position();
        if (player->isOwner()) {
            // The front becomes the newest sample at least the delay old. With 0.15 s, samples at
            // 0.0, 0.1 and 0.2 and now 0.3, the limit is 0.15: 0.0 is dropped, 0.1 stays in front.
            // Until the trail is that long, its oldest sample serves.
            auto& trail = hostTrail[player->objectId()];
            trail.emplace_back(now, place);
            while (trail.size() > 1 && trail[1].first <= now - rules.hostDelaySeconds) trail.pop_front();
            place = trail.front().second;
        }
        // One place for each player, in the same order: the pickup loop pairs players[i] with
        // places[i].
        places.push_back(place);
    }
    // Pickups: the nearest player within reach takes the item (the earlier one on a tie). A
    // distance that is not a number is never within reach (a comparison with NaN is false both ways).
    for (Corvane::Net::NetworkObject* item : items) {
        const Engine::Vector3 at = item->sceneObject()->transform()->position();
        ArenaPlayer* taker = nullptr;
        // Distances stay squared, so the reach is squared as well. Height is ignored, and a player
        // exactly at the reach still takes the item.
        float nearest = rules.reach * rules.reach;
        for (std::size_t i = 0; i < players.size(); ++i) {
            ArenaPlayer* player = players[i];
            const Engine::Vector3 p = places[i];
            const float dx = p.x - at.x, dz = p.z - at.z;
            const float distance = dx * dx + dz * dz;
            if (!std::isfinite(distance) || distance > nearest) continue;
            if (taker && distance == nearest) continue;
            taker = player;
            nearest = distance;
        }
        if (!taker) continue;
        const std::int32_t id = item->sceneObject()->GetComponent<ArenaItem>()->itemId;
        const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const ItemKind& k) { return k.id == id; });
        // An item whose id is not among the kinds still counts, for 1 point and under the name
        // "?".
        const std::int32_t points = kind != kinds.end() ? kind->points : 1;
        taker->Networkscore(taker->score + points);
        taker->Picked(id, kind != kinds.end() ? kind->name : std::string("?"));
        ++counts.pickups;
        counts.serverCalls += server->connections();
        server->Destroy(*item);
        SpawnItem();
    }
    ShowPlayers(players);
    // A chat line counts once as received and once for each connection: 3 lines with 4 connections
    // add 3 * 5 = 15.
    counts.serverCalls += ArenaPlayer::TakeChatReceived() * (1 + server->connections());
    for (const ArenaPlayer* player : players) standings[player->objectId()] = {player->playerName, player->score};
    // The leader: the highest score, the earlier player on a tie.
    const std::pair<std::string, std::int32_t>* leader = nullptr;
    // The map runs by ascending object id and only a strictly higher score replaces the leader, so
    // the lowest id wins a tie.
    for (const auto& [id, standing] : standings)
        if (!leader || standing.second > leader->second) leader = &standing;
    // Whole seconds, rounded up: in a 60 s match, 59.5 s after the start floors to 59 and leaves
    // 1, and 60.0 leaves 0.
    const std::int32_t left =
        std::max<std::int32_t>(0, rules.seconds - static_cast<std::int32_t>(std::floor(now - startTime)));
    if (MatchState* state = match.get()) {
        state->NetworksecondsLeft(left);
        if (leader) state->Networkleader(leader->first);
    }
    // Checked last, so pickups of the final update still count. With no standings the winner name
    // stays empty here, which ArenaGame reports as a problem, while the match state gets "-".
    if (left == 0) {
        finished = true;
        winnerName = leader ? leader->first : std::string();
        bestScore = leader ? leader->second : 0;
        if (MatchState* state = match.get()) state->Networkwinner(winnerName.empty() ? "-" : winnerName);
    }
}

std::string Arena::StandingsText() const {
    std::vector<std::pair<std::string, std::int32_t>> rows;
    for (const auto& [id, standing] : standings) rows.push_back(standing);
    // Rows enter by object id and the sort is stable, so scores 1, 3, 1 of ids 1, 2, 3 come out as
    // 2, 1, 3.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [name, score] : rows) text += (text.empty() ? "" : ", ") + name + " " + std::to_string(score);
    return text;
}

// Lists only the players spawned now, unlike the standings, which keep those who left.
void Arena::ShowPlayers(const std::vector<ArenaPlayer*>& players) {
    auto* ui = Corvane::GlobalManager::UI();
    auto* panel = ui ? ui->Get<PlayerListPanel>() : nullptr;
    if (!panel) return;  // still loading, or closed by the game
    std::vector<PlayerRow> rows;
    rows.reserve(players.size());
    for (const ArenaPlayer* player : players) rows.push_back({player->playerName, player->score});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PlayerRow& a, const PlayerRow& b) { return a.score > b.score; });
    panel->SetPlayers(std::move(rows));
}

}  // namespace Game
