/*
 * Registers the player cell with the engine's reflection as a Corvane::Entity type.
 */
#include "Game/PlayerCell.h"

#include <corvane/platform/Reflection/Reflection.h>

ENGINE_TYPE("HotUpdate", Game::PlayerCell, Corvane::Entity);
