#pragma once
// A sprite: a rectangle of a texture with a pivot. Shares its texture with whoever else uses it.
#include <memory>

#include <corvane/platform/Math/Rect.h>
#include <corvane/platform/Texture/Texture2D.h>

namespace Engine {

class Sprite {
public:
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot) {
        return std::make_shared<Sprite>(std::move(texture), rect, pivot);
    }

    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot)
        : texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}

    [[nodiscard]] const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    [[nodiscard]] Rect rect() const { return rect_; }
    [[nodiscard]] Vector2 pivot() const { return pivot_; }

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
};

}  // namespace Engine
