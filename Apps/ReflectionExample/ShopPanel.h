#pragma once
// A game entity with injected fields: what a game writes to get its UI elements and framework
// components handed to it by name.
#include <corvane/framework/Entity/Component.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Handle.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/UI/Button.h>
#include <corvane/platform/UI/Image.h>
#include <corvane/platform/UI/Text.h>

namespace Game {

class ShopPanel;

/// A framework component of the panel: created on demand, one per panel.
class Wallet : public Corvane::Component<ShopPanel> {
public:
    int coins = 25;
};

class ShopPanel : public Corvane::Entity {
public:
    static void Reflect(Engine::TypeBuilder<ShopPanel>& type) {
        using Engine::InjectAttribute;
        type.Field("wallet", &ShopPanel::wallet, InjectAttribute())        // framework component
            .Field("icon", &ShopPanel::icon, InjectAttribute())            // own object, else child "Icon"
            .Field("buyButton", &ShopPanel::buyButton, InjectAttribute())  // child "BuyButton"
            .Field("price", &ShopPanel::price, InjectAttribute("PriceLabel"))
            .Field("itemPrice", &ShopPanel::itemPrice)    // plain data (JSON form)
            .Method("BuyButton", &ShopPanel::BuyButton);  // clicks on "BuyButton" land here
    }

    /// Called by name when the injected buy button is clicked.
    void BuyButton();

    [[nodiscard]] int coins() const { return wallet ? wallet->coins : 0; }
    [[nodiscard]] std::string priceText() const { return price ? price->text : "(none)"; }

private:
    Wallet* wallet = nullptr;
    Engine::Handle<Engine::Image> icon;
    Engine::Handle<Engine::Button> buyButton;
    Engine::Handle<Engine::Text> price;
    int itemPrice = 10;
};

}  // namespace Game
