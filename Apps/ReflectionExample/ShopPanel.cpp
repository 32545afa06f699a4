/*
 * Registers the panel type for reflection and handles a purchase, updating the injected wallet,
 * icon and label.
 */
#include "ShopPanel.h"

#include <string>

#include <corvane/framework/Inject/Extensions.h>
#include <corvane/platform/Log.h>

// The game's module registers its types under its assembly name.
ENGINE_TYPE("Assembly-CSharp", Game::ShopPanel, Corvane::Entity);

namespace Game {

void ShopPanel::BuyButton() {
    // Starting from 25 coins at price 10, two purchases leave 5, so a third stops here.
    if (wallet->coins < itemPrice) {
        Engine::Log::Warning("not enough coins: " + Corvane::Red(std::to_string(wallet->coins)));
        return;
    }
    wallet->coins -= itemPrice;
    // 15 coins left give 0.6.
    if (icon) icon->SetFillAmount(static_cast<float>(wallet->coins) / 25.0f);
    price->text = std::to_string(itemPrice) + " (left: " + std::to_string(wallet->coins) + ")";
}

}  // namespace Game
