#pragma once
// MainThread: the queue through which other threads hand work to the engine's main thread.
// Anything posted runs in the frame loop (after the frame steps, where routines resume), in
// the order posted. Post is safe from any thread; everything else is main-thread only.
#include <functional>

namespace Engine {

class MainThread {
public:
    static void Post(std::function<void()> work);
    /// Whether the caller is the main thread (the one that last reset the platform or ran a frame).
    static bool IsMainThread();
    /// Runs what was posted before this call; work posted meanwhile waits for the next drain.
    /// Exceptions are logged. Returns how many items ran.
    static int Drain();
    static int pendingCount();

private:
    friend class FrameLoop;
    friend class Application;
    static void BindToCurrentThread();
    static void Clear();
};

}  // namespace Engine
