#pragma once
// The texture and sprite codecs of StreamExtensions, with the image types they take. Kept out of
// StreamExtensions.h so that a message without images does not compile the image library.
#include <corvane/net/wire/StreamExtensions.h>
#include <corvane/platform/Texture/Sprite.h>
#include <corvane/platform/Texture/Texture2D.h>
