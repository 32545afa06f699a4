/*
 * Draws the running match from the server's spawn table, anew on each GUI pass. OnEnable and
 * OnDisable hook OnGui into the GUI's drawers; OnGui collects items and players in one walk, draws
 * them on a floor window scaled to the arena, then lists the scores in a second window. Without an
 * active server it draws nothing.
 */
#include "Game/ArenaView.h"

#include <algorithm>
#include <cstdio>

#include "Framework/CoreKit/GlobalManager.h"
#include "Framework/CoreKit/UIManager.h"
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/MatchState.h"
#include "Game/PlayerListPanel.h"
#include "Net/Entity/NetworkObject.h"
#include "Net/Manager/NetworkManager.h"
#include "Net/Manager/ServerManager.h"
#include "Platform/Gui/Gui.h"
#include "Platform/SceneObject.h"
#include "Platform/Transform.h"

namespace Game {

void ArenaView::OnEnable() { Engine::Gui::drawers().Add(Engine::Delegate<>(this, &ArenaView::OnGui)); }

// Has to name the same object and method as the Add above, so that the drawer is found and
// removed.
void ArenaView::OnDisable() { Engine::Gui::drawers().Remove(Engine::Delegate<>(this, &ArenaView::OnGui)); }

void ArenaView::OnGui() {
    auto* server = Corvane::Net::NetworkManager::Server();
    if (!server || !server->isActive) return;
    using Engine::Gui;
    const Engine::Vector2Int screen = Gui::screenSize();
    // The floor: a square on the right, leaving the left for the score window and the debugger.
    const float side = std::min(static_cast<float>(screen.y) - 40.0f, static_cast<float>(screen.x) * 0.6f);
    // On a 1280 by 720 screen the side is min(680, 768) = 680, and the floor starts at x = 1280 -
    // 680 - 20 = 580.
    const Engine::Rect floor(static_cast<float>(screen.x) - side - 20.0f, 20.0f, side, side);
    const float scale = (side - 40.0f) / (2.0f * halfSize);
    // Inside the floor window, positions are relative to the window.
    auto toLocal = [&](const Engine::Vector3& p) {
        // With side 680 and halfSize 4 the scale is 640 / 8 = 80 pixels a unit, so x from -4 to 4
        // lands on 20 to 660. The z axis is flipped because screen y grows downwards: z = 4 is at
        // 40, the top.
        return Engine::Vector2(20.0f + (p.x + halfSize) * scale, 40.0f + (halfSize - p.z) * scale);
    };
    std::vector<const ArenaPlayer*> players;
    std::vector<std::pair<Engine::Vector2, std::string>> items;
    for (const auto& [id, object] : server->spawns) {
        Engine::SceneObject* go = object ? object->sceneObject() : nullptr;
        if (!go) continue;
        if (const auto* item = go->GetComponent<ArenaItem>()) {
            // Stays "?" when the item's id has no kind or the kind has no name.
            std::string letter = "?";
            for (const auto& [kind, name] : kindNames)
                if (kind == item->itemId && !name.empty()) letter = name.substr(0, 1);
            items.emplace_back(toLocal(go->transform()->position()), letter);
        }
        if (const auto* player = go->GetComponent<ArenaPlayer>()) players.push_back(player);
    }
    Gui::Window(4712, floor, "Arena floor", [&] {
        for (const auto& [at, letter] : items) {
            // The offsets shift the box up and left, so that it covers the item's position instead
            // of starting there.
            Gui::BeginArea(Engine::Rect(at.x - 16.0f, at.y - 14.0f, 40.0f, 32.0f));
            Gui::Label(letter, {}, Engine::GuiStyle::Box);
            Gui::EndArea();
        }
        for (const ArenaPlayer* player : players) {
            const Engine::Vector2 at = toLocal(player->transform()->position());
            Gui::BeginArea(Engine::Rect(at.x - 40.0f, at.y - 12.0f, 100.0f, 32.0f));
            Gui::Label(player->playerName, {}, Engine::GuiStyle::Button);
            Gui::EndArea();
        }
    });

    // The score window: time, leader, and the players by score in a scroll list.
    std::sort(players.begin(), players.end(),
              [](const ArenaPlayer* a, const ArenaPlayer* b) { return a->score > b->score; });
    // Stays null if no match state is spawned; the window then shows 0 s and "-" as leader.
    const MatchState* match = nullptr;
    for (const auto& [id, object] : server->spawns)
        if (object && object->sceneObject())
            if (const auto* m = object->sceneObject()->GetComponent<MatchState>()) match = m;
    const Engine::Rect window(20.0f, static_cast<float>(screen.y) - 320.0f, 280.0f, 300.0f);
    Gui::Window(4711, window, "Arena", [&] {
        char line[128];
        std::snprintf(line, sizeof line, "%d s left", match ? match->secondsLeft : 0);
        Gui::Label(line);
        Gui::Label(match && match->over() ? "winner: " + match->winner
                                          : "leader: " + (match && !match->leader.empty() ? match->leader : "-"));
        // The position is kept in a member because the scroll view is rebuilt on every pass.
        scroll = Gui::BeginScrollView(scroll, true);
        std::vector<PlayerRow> rows;
        auto* ui = Corvane::GlobalManager::UI();
        // The panel's rows are preferred, in the panel's order; the sorted players only serve
        // while it is not shown.
        if (ui && ui->IsActive<PlayerListPanel>()) {
            rows = ui->Get<PlayerListPanel>()->Shown();
        } else {
            for (const ArenaPlayer* player : players) rows.push_back({player->playerName, player->score});
        }
        for (const PlayerRow& row : rows) {
            // Names are padded to 14 characters, not cut to them; snprintf keeps the whole line
            // within the buffer.
            std::snprintf(line, sizeof line, "%-14s %5d", row.name.c_str(), row.score);
            Gui::Label(line);
        }
        Gui::EndScrollView();
    });
}

}  // namespace Game
