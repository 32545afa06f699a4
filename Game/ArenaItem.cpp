/*
 * Registers items under their asset id as a network template.
 */
#include "Game/ArenaItem.h"

#include "Game/NetworkTemplate.h"

namespace Game {

void ArenaItem::Register() { RegisterNetworkTemplate<ArenaItem>(AssetId); }

}  // namespace Game
