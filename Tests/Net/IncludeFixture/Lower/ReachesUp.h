#pragma once
// A header that reaches a layer above it by a quoted path: the include check must refuse it.
#include <cstdint>
#include "../Upper/Manager.h"
