#include "Tests/Framework/SampleContent.h"

ENGINE_TYPE("Assembly-CSharp", Game::PlayerController, Corvane::Entity);
