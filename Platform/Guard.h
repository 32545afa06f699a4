#pragma once
// Runs engine-called user code (moments, loop systems, posted work): an exception is written to
// the log with its full text and goes no further, as the engine does for its callbacks.
#include <exception>
#include <utility>

#include <corvane/platform/Log.h>

namespace Engine {

template <class F>
void RunGuarded(F&& code) noexcept {
    try {
        std::forward<F>(code)();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("unknown exception");
    }
}

}  // namespace Engine
