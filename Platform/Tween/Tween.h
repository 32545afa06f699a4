#pragma once
// Tween: moves an image's fill amount to a target over a duration of game time, linearly, one
// step per frame, with a callback after each step and one at the end. The routine that drives it
// owns its state; the caller keeps a Tweener handle to add callbacks or kill it. The tween stops
// by itself (without completing) when the image is destroyed; a tween of no image runs its
// duration and callbacks all the same. Main thread only.
#include <functional>
#include <memory>

#include <corvane/platform/Handle.h>
#include <corvane/platform/UI/Image.h>

namespace Engine {

class Tweener {
public:
    struct State {
        Handle<Image> image;
        bool hadImage = false;
        float from = 0.0f;
        float to = 1.0f;
        float duration = 0.0f;
        float elapsed = 0.0f;
        bool killed = false;
        bool completed = false;
        std::function<void()> onUpdate;
        std::function<void()> onComplete;
    };

    explicit Tweener(std::shared_ptr<State> state) : state(std::move(state)) {}

    /// Called after each step (the fill amount already set).
    Tweener& OnUpdate(std::function<void()> callback) {
        state->onUpdate = std::move(callback);
        return *this;
    }
    /// Called once the target is reached.
    Tweener& OnComplete(std::function<void()> callback) {
        state->onComplete = std::move(callback);
        return *this;
    }
    /// Stops where it is; no further callbacks.
    void Kill() { state->killed = true; }
    [[nodiscard]] bool isComplete() const { return state->completed; }
    [[nodiscard]] bool isActive() const { return !state->killed && !state->completed; }

private:
    std::shared_ptr<State> state;
};

class Tween {
public:
    /// Tweens `image`'s fill amount from its current value to `target` over `seconds` (≤ 0: in
    /// the next frame). Callbacks may be added to the returned handle before the next frame.
    static Tweener DoFillAmount(Image* image, float target, float seconds);
};

}  // namespace Engine
