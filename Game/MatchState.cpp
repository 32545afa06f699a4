/*
 * Registers the template that match objects are created from by name.
 */
#include "Game/MatchState.h"

#include "Game/NetworkTemplate.h"

namespace Game {

void MatchState::Register() { RegisterNetworkTemplate<MatchState>(AssetId); }

}  // namespace Game
