/*
 * Registers the cell type for reflection, with Corvane::Entity as its base.
 */
#include "Game/PlayerCell.h"

#include "Platform/Reflection/Reflection.h"

ENGINE_TYPE("HotUpdate", Game::PlayerCell, Corvane::Entity);
