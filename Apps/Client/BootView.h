/*
 * Draws the boot's progress as a debugger GUI window for as long as the object lives. It stores no
 * progress of its own: each draw reads the fraction, bundle name and recent lines from the
 * ProgressBar it refers to, which must therefore outlive it.
 */
#pragma once
// BootView: with --window, the boot in the window behind the debugger: the bundle being
// downloaded with a progress bar, then the boot's lines as the terminal shows them.
#include <algorithm>
#include <string>

#include "Apps/Client/ProgressBar.h"
#include <corvane/platform/Delegate.h>
#include <corvane/platform/Gui/Gui.h>

namespace Client {

class BootView {
public:
    explicit BootView(const ProgressBar& bar) : bar(bar) {
        Engine::Gui::drawers().Add(Engine::Delegate<>(this, &BootView::OnGui));
    }
    // Removal works by an equal delegate, same object and method. The registered delegate points
    // at this object, so copying is disabled.
    ~BootView() { Engine::Gui::drawers().Remove(Engine::Delegate<>(this, &BootView::OnGui)); }
    BootView(const BootView&) = delete;
    BootView& operator=(const BootView&) = delete;

private:
    void OnGui() {
        using Engine::Gui;
        const Engine::Vector2Int screen = Gui::screenSize();
        // Layout is in scaled units: 1920 pixels at scale 2 are 960 wide. A scale of zero or less
        // counts as 1 to keep the division valid.
        const float ui = Gui::scale() > 0.0f ? Gui::scale() : 1.0f;
        const float width = static_cast<float>(screen.x) / ui, height = static_cast<float>(screen.y) / ui;
        const Engine::Rect area(width * 0.3f, 20.0f, width * 0.7f - 20.0f, height - 40.0f);
        Gui::Window(5200, area, "启动 (boot)", [&] {
            const float barWidth = area.width - 40.0f;
            const float done = std::clamp(bar.progress(), 0.0f, 1.0f);
            Gui::DrawText({20.0f, 42.0f}, bar.bundle().empty() ? "update" : "download " + bar.bundle(), {1, 1, 1, 1});
            Gui::DrawRect(Engine::Rect(20.0f, 66.0f, barWidth, 16.0f), {0.2f, 0.22f, 0.27f, 1});
            Gui::DrawRect(Engine::Rect(20.0f, 66.0f, barWidth * done, 16.0f), {0.30f, 0.65f, 0.95f, 1});
            float y = 96.0f;
            const auto& lines = bar.recentLines();
            // With a height of 700, (700 - 96 - 12) / 22 gives 26 lines, and the newest 26 are
            // shown. The minimum of 1 keeps a tiny window from converting a negative number to
            // size_t.
            const std::size_t fit = static_cast<std::size_t>(std::max(1.0f, (area.height - y - 12.0f) / 22.0f));
            for (std::size_t i = lines.size() > fit ? lines.size() - fit : 0; i < lines.size(); ++i, y += 22.0f)
                Gui::DrawText({20.0f, y}, lines[i], {0.85f, 0.88f, 0.92f, 1});
        });
    }
    const ProgressBar& bar;
};

}  // namespace Client
