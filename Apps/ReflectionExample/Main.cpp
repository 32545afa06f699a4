// corvane-reflection-example: declares a reflected entity with injected fields (ShopPanel.h),
// builds its scene object, lets injection fill the fields, clicks the injected button and
// prints what the registry knows about the type. Exits 0 by itself.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include <corvane/apps/CommandLine.h>
#include <corvane/framework/CoreKit/FrameworkBoot.h>
#include <corvane/framework/Entity/EntityExtensions.h>
#include <corvane/platform/Application.h>
#include <corvane/platform/Log.h>
#include <corvane/platform/Reflection/Reflection.h>
#include <corvane/platform/SceneObject.h>
#include "ShopPanel.h"

int main(int argc, char** argv) {
    CLI::App app{
        "corvane-reflection-example: a reflected component whose marked fields are injected when its entity is "
        "created"};
    CORVANE_PARSE_COMMAND_LINE(app, argc, argv);
    Engine::Log::SetEcho(false);
    Engine::Log::AddListener([](const std::string& message, const std::string&, Engine::LogLevel) {
        std::printf("log: %s\n", message.c_str());
    });
    Corvane::FrameworkBoot::Boot();

    // The panel's object and its descendants, as a template would build them.
    auto* root = Engine::SceneObject::Create("ShopPanel");
    Engine::SceneObject::Create("Icon", root->transform())->AddComponent<Engine::Image>();
    auto* footer = Engine::SceneObject::Create("Footer", root->transform());
    auto* button = Engine::SceneObject::Create("BuyButton", footer->transform())->AddComponent<Engine::Button>();
    Engine::SceneObject::Create("PriceLabel", footer->transform())->AddComponent<Engine::Text>()->text = "10";
    auto* panel = root->AddComponent<Game::ShopPanel>();  // its creation step injects the fields

    const Engine::Type* type = Engine::Reflection::TypeOf<Game::ShopPanel>();
    std::printf("type %s (simple name %s) in assembly %s\n", type->FullName().c_str(), type->Name().c_str(),
                type->GetAssembly()->GetName().c_str());
    for (const Engine::FieldInfo* field : type->GetFields()) {
        const auto* mark = field->GetCustomAttribute<Engine::InjectAttribute>();
        std::printf("  field %-10s %s\n", field->Name().c_str(),
                    mark ? (mark->name.empty() ? "[Inject]" : ("[Inject(\"" + mark->name + "\")]").c_str()) : "");
    }
    std::printf("json: %s\n", Engine::Reflection::ToJson(Engine::Ref(*panel)).dump().c_str());
    // Entities are found by their contract: Corvane::Entity declares it for every derived class.
    for (const Engine::Type* entity : Engine::Reflection::GetTypes<Corvane::Interface::IEntity>(type->GetAssembly()))
        std::printf("entity type: %s\n", entity->FullName().c_str());

    for (int i = 0; i < 3; ++i) {
        button->Click();
        std::printf("click %d: coins %d, price label \"%s\"\n", i + 1, panel->coins(), panel->priceText().c_str());
    }
    const bool sameWallet = Corvane::FindComponent<Game::Wallet>(panel) != nullptr && panel->coins() == 5;

    Corvane::FrameworkBoot::Shutdown();
    Engine::Application::Reset();
    return sameWallet ? 0 : 1;
}
