#pragma once
// Runs engine-called user code (moments, loop systems, posted work): an exception is written to
// the log with its full text and goes no further, as the engine does for its callbacks.
#include <exception>
#include <utility>

#include "Platform/Log.h"

namespace Engine {

template <class F>
void RunGuarded(F&& code) noexcept {
    try {
        std::forward<F>(code)();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    } catch (...) {
        Debug::LogError("unknown exception");
    }
}

}  // namespace Engine
