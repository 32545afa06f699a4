#pragma once
// The sample game's code, built as the hot-update library "HotUpdate" (packed as the bytes asset
// "HotUpdate/HotUpdate.dll" and loaded from its bytes at boot): the types the sample content
// names. They register in the assembly "HotUpdate" when the library is loaded.
#include <string>

#include <corvane/framework/BaseKit/DataTable.h>
#include <corvane/framework/BaseKit/IData.h>
#include <corvane/framework/Entity/Entity.h>
#include <corvane/platform/Reflection/Attributes.h>
#include <corvane/platform/Reflection/TypeBuilder.h>

namespace Game {

/// A row of the table "ItemDataTable", keyed by id.
struct ItemData : Corvane::Interface::IData {
    static void Reflect(Engine::TypeBuilder<ItemData>& type) {
        type.Field("id", &ItemData::id, Engine::KeyAttribute())
            .Field("name", &ItemData::name)
            .Field("price", &ItemData::price);
    }
    int id = 0;
    std::string name;
    int price = 0;
};

class ItemDataTable : public Corvane::DataTable<ItemData> {};

/// The component of the "Player" template.
class PlayerController : public Corvane::Entity {
public:
    static void Reflect(Engine::TypeBuilder<PlayerController>& type) {
        type.Field("playerName", &PlayerController::playerName)
            .Field("speed", &PlayerController::speed)
            .Field("health", &PlayerController::health);
    }
    std::string playerName;
    float speed = 1.0f;
    int health = 0;
};

}  // namespace Game
