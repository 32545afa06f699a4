#pragma once
// AudioListener: where the game hears from (usually on the camera). A model only: enabled or not.
#include "Platform/Behaviour.h"

namespace Engine {

class AudioListener : public Behaviour {};

}  // namespace Engine
