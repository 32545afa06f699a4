/*
 * Registers three sample types under one assembly name; PlayerController also names its base.
 */
#include "Tests/Framework/SampleContent.h"

ENGINE_TYPE("Assembly-CSharp", Game::PlayerController, Corvane::Entity);
ENGINE_TYPE("Assembly-CSharp", Game::ItemData);
ENGINE_TYPE("Assembly-CSharp", Game::ItemDataTable);
