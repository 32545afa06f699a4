// The consumer's game library, packed as the bundle "hotupdate" by corvane_pack_game_content.
#include <corvane/platform/Log.h>

extern "C" int OutsideGameVersion() { return 1; }
