/*
 * Stores a corner and a size as four floats and converts them to and from vector pairs. Negative
 * sizes are kept as given, and equality is exact, without a tolerance.
 */
#pragma once
// Axis-aligned rectangle given by its minimum corner and size.
#include <corvane/platform/Math/Math.h>

namespace Engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    Rect() = default;
    Rect(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
    Rect(Vector2 position, Vector2 size) : x(position.x), y(position.y), width(size.x), height(size.y) {}

    [[nodiscard]] Vector2 position() const { return {x, y}; }
    [[nodiscard]] Vector2 size() const { return {width, height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Engine
