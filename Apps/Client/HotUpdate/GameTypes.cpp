/*
 * Registers the reflected types; PlayerController also names its base, Corvane::Entity.
 */
#include "GameTypes.h"

ENGINE_TYPE("HotUpdate", Game::ItemData);
ENGINE_TYPE("HotUpdate", Game::ItemDataTable);
ENGINE_TYPE("HotUpdate", Game::PlayerController, Corvane::Entity);
