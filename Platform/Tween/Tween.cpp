/*
 * Moves a fill amount in a straight line to its target; the driving routine and the returned
 * handle share one state, which is checked again each frame.
 */
#include <corvane/platform/Tween/Tween.h>

#include <algorithm>

#include <corvane/platform/Task.h>
#include <corvane/platform/Time.h>
#include <corvane/platform/Yield.h>

namespace Engine {
namespace {

Task<void> Drive(std::shared_ptr<Tweener::State> state) {
    for (;;) {
        co_await NextFrame{};
        if (state->killed) co_return;
        Image* image = state->image.get();
        if (state->hadImage && !image) co_return;  // destroyed meanwhile
        state->elapsed += Time::deltaTime();
        // With duration 2 and elapsed 0.5, t is 0.25; a duration of 0 or less finishes in this
        // step.
        const float t = state->duration > 0.0f ? std::min(1.0f, state->elapsed / state->duration) : 1.0f;
        if (image) image->SetFillAmount(state->from + (state->to - state->from) * t);
        if (state->onUpdate) state->onUpdate();
        // onUpdate may have killed the tween, which must then neither complete nor call
        // onComplete.
        if (state->killed) co_return;
        if (t >= 1.0f) {
            state->completed = true;
            if (state->onComplete) state->onComplete();
            co_return;
        }
    }
}

}  // namespace

Tweener Tween::DoFillAmount(Image* image, float target, float seconds) {
    auto state = std::make_shared<Tweener::State>();
    state->image = image;
    state->hadImage = image != nullptr;
    state->from = image ? image->fillAmount() : 0.0f;
    state->to = target;
    state->duration = seconds;
    (void)Drive(state);  // runs on by itself
    return Tweener(state);
}

}  // namespace Engine
