/*
 * Draws a live picture of the match from the server's own objects, with no state of its own on the
 * network. Each GUI pass walks the server's spawned objects, sorts out items and players, and
 * compares them with what the previous pass remembered, so that trails, headings and pickup
 * flashes come from differences between passes. It then draws two windows: the floor seen from
 * above, and a score list. That memory lives in the view's fields and must be brought up to date
 * before the floor is drawn.
 */
#include "Game/ArenaView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <corvane/framework/CoreKit/GlobalManager.h>
#include <corvane/framework/CoreKit/UIManager.h>
#include "Game/ArenaItem.h"
#include "Game/ArenaPlayer.h"
#include "Game/MatchState.h"
#include "Game/PlayerListPanel.h"
#include <corvane/net/objects/NetworkObject.h>
#include <corvane/net/managers/NetworkManager.h>
#include <corvane/net/managers/ServerManager.h>
#include <corvane/platform/Gui/Gui.h>
#include <corvane/platform/SceneObject.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Transform.h>

namespace Game {

namespace {

using Engine::Color;
using Engine::Gui;
using Engine::Vector2;

// Distinct colours for players, by the order they were first seen in.
Color PaletteColor(std::size_t index) {
    static const Color palette[] = {
        {0.95f, 0.33f, 0.30f, 1}, {0.25f, 0.65f, 0.95f, 1}, {0.98f, 0.78f, 0.20f, 1}, {0.45f, 0.85f, 0.40f, 1},
        {0.80f, 0.45f, 0.95f, 1}, {0.98f, 0.55f, 0.15f, 1}, {0.30f, 0.90f, 0.85f, 1}, {0.95f, 0.45f, 0.70f, 1},
        {0.65f, 0.80f, 0.25f, 1}, {0.55f, 0.55f, 1.00f, 1}, {0.85f, 0.70f, 0.55f, 1}, {0.70f, 0.90f, 0.95f, 1},
    };
    // Wraps round after twelve, so index 12 gets the first colour again.
    return palette[index % (sizeof palette / sizeof palette[0])];
}

// Each kind's look, by its row in the table: a shape and a colour.
enum class Shape { Circle, Triangle, Square, Diamond };
struct Look {
    Shape shape;
    Color color;
    const char* mark;  // for the legend
};
// The index is a position in the view's list of kinds, not an item id. Negative values use the
// first look, and larger ones wrap: index 5 gives 5 % 4 = 1, the triangle.
Look KindLook(int index) {
    static const Look looks[] = {
        {Shape::Circle, {0.90f, 0.25f, 0.45f, 1}, "●"},
        {Shape::Triangle, {0.85f, 0.88f, 0.95f, 1}, "▲"},
        {Shape::Square, {0.30f, 0.55f, 0.95f, 1}, "■"},
        {Shape::Diamond, {0.95f, 0.80f, 0.25f, 1}, "◆"},
    };
    return looks[static_cast<std::size_t>(std::max(0, index)) % (sizeof looks / sizeof looks[0])];
}

// Takes a centre in window coordinates, where y grows downwards, so subtracting from y puts the
// triangle's tip on top. The factors differ by shape to make them look about equally large for one
// size.
void DrawItem(Vector2 at, float size, const Look& look) {
    const Color edge{0.05f, 0.05f, 0.08f, 1};
    switch (look.shape) {
        case Shape::Circle:
            Gui::DrawCircle(at, size, look.color);
            Gui::DrawCircle(at, size, edge, false, 1.5f);
            break;
        case Shape::Triangle: {
            const Vector2 a{at.x, at.y - size * 1.15f}, b{at.x - size, at.y + size * 0.75f},
                c{at.x + size, at.y + size * 0.75f};
            Gui::DrawTriangle(a, b, c, look.color);
            Gui::DrawTriangle(a, b, c, edge, false);
            break;
        }
        case Shape::Square:
            Gui::DrawRect(Engine::Rect(at.x - size * 0.85f, at.y - size * 0.85f, size * 1.7f, size * 1.7f), look.color);
            Gui::DrawRect(Engine::Rect(at.x - size * 0.85f, at.y - size * 0.85f, size * 1.7f, size * 1.7f), edge, false,
                          1.5f);
            break;
        case Shape::Diamond: {
            const Vector2 top{at.x, at.y - size}, right{at.x + size, at.y}, bottom{at.x, at.y + size},
                left{at.x - size, at.y};
            // Two filled triangles sharing the vertical line from top to bottom make up the
            // diamond.
            Gui::DrawTriangle(top, right, bottom, look.color);
            Gui::DrawTriangle(top, bottom, left, look.color);
            break;
        }
    }
}

// Scales the alpha the colour already has instead of replacing it. The colour is passed by value,
// so the caller's stays unchanged.
Color Faded(Color c, float alpha) {
    c.a *= alpha;
    return c;
}

// Width of a label in GUI units at the default text size (a close estimate: the back end measures
// nothing for us, and a little room too much only moves a name a little further).
float TextWidth(const std::string& text) { return 8.0f * static_cast<float>(text.size()) + 6.0f; }

// The comparisons are strict, so rectangles that merely touch do not overlap: one from x 0 to 10
// and another starting at 10 may stand side by side.
bool Overlaps(const Engine::Rect& a, const Engine::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void ArenaView::OnEnable() { Engine::Gui::drawers().Add(Engine::Delegate<>(this, &ArenaView::OnGui)); }

// The delegate is built again from the same object and method, because that pair is what was
// added. Removal must happen before the view goes away, since the drawer list refers to it.
void ArenaView::OnDisable() { Engine::Gui::drawers().Remove(Engine::Delegate<>(this, &ArenaView::OnGui)); }

void ArenaView::OnGui() {
    auto* server = Corvane::Net::NetworkManager::Server();
    // Without an active server nothing is drawn, and the remembered tracks and items stay as they
    // were.
    if (!server || !server->isActive) return;
    const double now = Engine::Time::unscaledTimeAsDouble();
    const Engine::Vector2Int screen = Gui::screenSize();
    // Screen size is divided by the GUI scale to get GUI units, and a scale of zero or less counts
    // as 1. A 1920 x 1080 screen at scale 2 is laid out as 960 x 540, which makes the floor window
    // min(500, 576) = 500 wide.
    const float scaleUi = Gui::scale() > 0.0f ? Gui::scale() : 1.0f;
    const float screenW = static_cast<float>(screen.x) / scaleUi, screenH = static_cast<float>(screen.y) / scaleUi;
    // The floor: a square on the right, leaving the left for the score window and the debugger.
    const float side = std::min(screenH - 40.0f, screenW * 0.6f);
    const Engine::Rect floorWindow(screenW - side - 20.0f, 20.0f, side, side);
    // Inside the window (window coordinates): below the title bar, with a margin that keeps the
    // largest shape and every name inside.
    constexpr float titleBar = 30.0f, margin = 14.0f;
    const Engine::Rect floor(margin, titleBar + margin, side - 2 * margin, side - titleBar - 2 * margin);
    const float pad = 16.0f;
    // GUI units per world unit, from the shorter side of the floor. With a window of 500 the floor
    // is 472 x 442, so a half size of 5 gives (442 - 32) / 10 = 41.
    const float scale = (std::min(floor.width, floor.height) - 2 * pad) / (2.0f * halfSize);
    // The Vector2 carries world x and z. Positions beyond the floor are clamped to its edge, and z
    // is flipped so that larger z appears higher up.
    const auto toLocal = [&](Vector2 world) {
        const float x = std::clamp(world.x, -halfSize, halfSize), z = std::clamp(world.y, -halfSize, halfSize);
        return Vector2(floor.x + pad + (x + halfSize) * scale, floor.y + pad + (halfSize - z) * scale);
    };

    std::vector<const ArenaPlayer*> players;
    std::map<std::uint32_t, std::pair<Vector2, int>> items;
    for (const auto& [id, object] : server->spawns) {
        Engine::SceneObject* go = object ? object->sceneObject() : nullptr;
        if (!go) continue;
        const Engine::Vector3 p = go->transform()->position();
        if (const auto* item = go->GetComponent<ArenaItem>()) {
            // An item id that is not in the list keeps kind 0 and is drawn with the first look.
            int kind = 0;
            for (std::size_t k = 0; k < kindNames.size(); ++k)
                if (kindNames[k].first == item->itemId) kind = static_cast<int>(k);
            items[id] = {Vector2(p.x, p.z), kind};
        }
        if (const auto* player = go->GetComponent<ArenaPlayer>()) {
            players.push_back(player);
            Track& track = tracks[id];
            // A negative sample time marks a track that has not been sampled yet, so a colour is
            // handed out once per track and does not change as others come and go.
            if (track.sampledAt < 0) track.color = nextColor++;
            const Vector2 at(p.x, p.z);
            // Sampling by time, not by pass, keeps the trail's length independent of the frame
            // rate: twelve points at least 0.1 s apart cover 1.1 s or more.
            if (track.sampledAt < 0 || now - track.sampledAt >= 0.1) {
                if (!track.trail.empty()) {
                    const Vector2 last = track.trail.back();
                    const float dx = at.x - last.x, dz = at.y - last.y, d = std::hypot(dx, dz);
                    // The threshold keeps the division away from zero and lets a standing player
                    // keep its last heading. A step of (0.3, 0.4) has length 0.5 and gives (0.6,
                    // 0.8).
                    if (d > 0.02f) track.heading = Vector2(dx / d, dz / d);
                }
                // Added even when the player has not moved, so the trail of a standing player
                // shrinks to a point.
                track.trail.push_back(at);
                while (track.trail.size() > 12) track.trail.pop_front();
                track.sampledAt = now;
            }
        }
    }
    // An item gone since the last pass was picked up: a ring flashes where it lay.
    for (const auto& [id, seen] : itemsSeen)
        if (!items.count(id)) flashes.push_back({seen.first, seen.second, now});
    // Must follow the comparison above, or no item would ever be found missing. It is a copy
    // because the floor window still draws from items.
    itemsSeen = items;
    // The same 0.6 s divides the age when the ring is drawn, which keeps its progress between 0
    // and 1 and its alpha from going negative.
    std::erase_if(flashes, [now](const Flash& f) { return now - f.start > 0.6; });
    // Drops the tracks of players who are gone, so the map does not grow as players join and
    // leave.
    std::erase_if(tracks, [&](const auto& entry) {
        return std::none_of(players.begin(), players.end(),
                            [&](const ArenaPlayer* p) { return p->objectId() == entry.first; });
    });

    // The body captures locals of this call by reference, so it has to run before OnGui returns.
    Gui::Window(4712, floorWindow, "Arena floor", [&] {
        Gui::DrawRect(floor, {0.13f, 0.17f, 0.15f, 1});
        const Color grid{0.22f, 0.28f, 0.25f, 1};
        // One line per whole world unit. The cast drops any fraction, so a half size of 7.5 gives
        // lines from -7 to 7.
        for (int i = -static_cast<int>(halfSize); i <= static_cast<int>(halfSize); ++i) {
            const float f = static_cast<float>(i);
            Gui::DrawLine(toLocal({f, -halfSize}), toLocal({f, halfSize}), grid);
            Gui::DrawLine(toLocal({-halfSize, f}), toLocal({halfSize, f}), grid);
        }
        Gui::DrawRect(floor, {0.45f, 0.55f, 0.50f, 1}, false, 2.0f);
        const float itemSize = std::clamp(scale * 0.28f, 6.0f, 12.0f);
        for (const auto& [id, item] : items) DrawItem(toLocal(item.first), itemSize, KindLook(item.second));
        for (const Flash& flash : flashes) {
            // Progress of the flash: after 0.3 s it is 0.5, the ring has grown by 11 units and
            // half its alpha is left.
            const float t = static_cast<float>((now - flash.start) / 0.6);
            Gui::DrawCircle(toLocal(flash.at), itemSize + 22.0f * t, Faded(KindLook(flash.kind).color, 1.0f - t), false,
                            3.0f);
        }
        const float radius = std::clamp(scale * 0.32f, 7.0f, 13.0f);
        // Trails get a pass of their own before any player is drawn, so that no trail crosses a
        // disc or a name. Segments grow more opaque towards the player: with twelve points, alpha
        // runs from about 0.19 to 0.61.
        for (const ArenaPlayer* player : players) {
            const Track& track = tracks[player->objectId()];
            const Color color = PaletteColor(tracks[player->objectId()].color);
            for (std::size_t i = 1; i < track.trail.size(); ++i)
                Gui::DrawLine(
                    toLocal(track.trail[i - 1]), toLocal(track.trail[i]),
                    Faded(color, 0.15f + 0.5f * static_cast<float>(i) / static_cast<float>(track.trail.size())), 3.0f);
        }
        // Names: beside each player, on the first side where they overlap no name placed before
        // (and no player), moved further out until they do, and kept inside the floor.
        std::vector<Engine::Rect> taken;
        // Every player's box is entered before the first name is placed, so a name also avoids
        // players drawn after it.
        for (const ArenaPlayer* player : players) {
            const Vector2 at = toLocal(Vector2(player->transform()->position().x, player->transform()->position().z));
            taken.emplace_back(at.x - radius, at.y - radius, 2 * radius, 2 * radius);
        }
        for (const ArenaPlayer* player : players) {
            const Track& track = tracks[player->objectId()];
            const Color color = PaletteColor(tracks[player->objectId()].color);
            const Engine::Vector3 p = player->transform()->position();
            const Vector2 at = toLocal(Vector2(p.x, p.z));
            Gui::DrawCircle(at, radius, color);
            Gui::DrawCircle(at, radius, {0.05f, 0.05f, 0.08f, 1}, false, 2.0f);
            // The heading: the screen's y grows downwards where the world's z grows upwards.
            const Vector2 dir(track.heading.x, -track.heading.y), side(-dir.y, dir.x);
            const Vector2 tip(at.x + dir.x * (radius + 7.0f), at.y + dir.y * (radius + 7.0f));
            // The base lies one unit inside the disc's edge, so no gap shows between disc and
            // arrow.
            const Vector2 base(at.x + dir.x * (radius - 1.0f), at.y + dir.y * (radius - 1.0f));
            Gui::DrawTriangle(tip, {base.x + side.x * 5.0f, base.y + side.y * 5.0f},
                              {base.x - side.x * 5.0f, base.y - side.y * 5.0f}, {0.95f, 0.95f, 0.95f, 1});

            const std::string name = player->playerName + " " + std::to_string(player->score);
            const float width = TextWidth(name), height = 18.0f;
            Engine::Rect label;
            bool placed = false;
            for (int ring = 0; ring < 8 && !placed; ++ring) {
                // Each ring moves the name out by one label height: with radius 13 the distances
                // are 16, 34, 52 and so on up to 142.
                const float out = radius + 3.0f + static_cast<float>(ring) * height;
                const Engine::Rect candidates[] = {
                    {at.x - width / 2, at.y - out - height, width, height},  // above
                    {at.x - width / 2, at.y + out, width, height},           // below
                    {at.x + out, at.y - height / 2, width, height},          // right
                    {at.x - out - width, at.y - height / 2, width, height},  // left
                };
                for (Engine::Rect candidate : candidates) {
                    // Clamping comes before the overlap test, because pushing a name back inside
                    // the floor can move it onto something else.
                    candidate.x = std::clamp(candidate.x, floor.x + 2.0f, floor.x + floor.width - width - 2.0f);
                    candidate.y = std::clamp(candidate.y, floor.y + 2.0f, floor.y + floor.height - height - 2.0f);
                    if (std::any_of(taken.begin(), taken.end(),
                                    [&](const Engine::Rect& r) { return Overlaps(r, candidate); }))
                        continue;
                    label = candidate;
                    placed = true;
                    break;
                }
            }
            if (!placed) continue;  // a crowd too thick for one more name: the score window lists it
            // Later names must keep clear of this one too, so players earlier in the list get the
            // closer places.
            taken.push_back(label);
            Gui::DrawRect(label, {0.0f, 0.0f, 0.0f, 0.55f});
            Gui::DrawText({label.x + 3.0f, label.y + 1.0f}, name, color);
        }
    });

    // The score window: time, leader, the kinds, and the players by score in a scroll list.
    std::sort(players.begin(), players.end(),
              [](const ArenaPlayer* a, const ArenaPlayer* b) { return a->score > b->score; });
    // Stays null when no match state is spawned; the window then shows 0 s and "-" as the leader.
    const MatchState* match = nullptr;
    for (const auto& [id, object] : server->spawns)
        if (object && object->sceneObject())
            if (const auto* m = object->sceneObject()->GetComponent<MatchState>()) match = m;
    const float scoreHeight = std::min(360.0f, screenH - 40.0f);
    const Engine::Rect window(20.0f, screenH - scoreHeight - 20.0f, 280.0f, scoreHeight);
    Gui::Window(4711, window, "Arena", [&] {
        char line[128];
        std::snprintf(line, sizeof line, "%d s left", match ? match->secondsLeft : 0);
        Gui::Label(line);
        Gui::Label(match && match->over() ? "winner: " + match->winner
                                          : "leader: " + (match && !match->leader.empty() ? match->leader : "-"));
        std::string legend;
        // Uses the same index as the floor does, so each mark matches the shape and colour drawn
        // there.
        for (std::size_t k = 0; k < kindNames.size(); ++k)
            legend += std::string(k ? "  " : "") + KindLook(static_cast<int>(k)).mark + " " + kindNames[k].second;
        Gui::Label(legend);
        // The scroll position is kept in a field, since the window is built afresh on every pass.
        scroll = Gui::BeginScrollView(scroll, true);
        std::vector<PlayerRow> rows;
        auto* ui = Corvane::GlobalManager::UI();
        // While the players' panel is active its own rows are listed, so this window shows what
        // the panel shows. Otherwise the rows come from the players sorted above.
        if (ui && ui->IsActive<PlayerListPanel>()) {
            rows = ui->Get<PlayerListPanel>()->Shown();
        } else {
            for (const ArenaPlayer* player : players) rows.push_back({player->playerName, player->score});
        }
        for (const PlayerRow& row : rows) {
            // Names are padded to 14 characters and scores right-aligned in 5. A longer name is
            // not shortened to 14; it pushes its score to the right.
            std::snprintf(line, sizeof line, "%-14s %5d", row.name.c_str(), row.score);
            Gui::Label(line);
        }
        Gui::EndScrollView();
    });
}

}  // namespace Game
