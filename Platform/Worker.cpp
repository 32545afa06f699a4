#include <corvane/platform/Worker.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <corvane/platform/Application.h>

namespace Engine {
namespace {

// Background threads for file reads and writes, decoding and hashing: half the cores, at least 2
// (so one long job never blocks the rest) and at most 4 (they mostly wait on the disk).
unsigned WorkerThreads() { return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 4u); }

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        // A job handed in from outside while joining restarts the threads; go until none run.
        do Join();
        while (Running());
    }

    void Enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            // While joining, the threads still running take it before they stop.
            if (threads.empty() && !stopping) Start();
        }
        wake.notify_one();
    }

    void Join() {
        std::vector<std::thread> joining;
        {
            std::lock_guard lock(mutex);
            const auto self = std::this_thread::get_id();
            if (stopping || std::any_of(threads.begin(), threads.end(), [&](auto& t) { return t.get_id() == self; }))
                return;
            stopping = true;
            joining.swap(threads);
        }
        wake.notify_all();
        for (auto& t : joining) t.join();
        std::lock_guard lock(mutex);
        stopping = false;
        if (!jobs.empty()) Start();  // handed in by another thread after the last worker stopped
    }

private:
    void Start() {
        for (unsigned i = 0, n = WorkerThreads(); i < n; ++i) threads.emplace_back([this] { Loop(); });
    }
    bool Running() {
        std::lock_guard lock(mutex);
        return !threads.empty();
    }

    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;  // stopping, and every queued job has run
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;
};

Pool& ThePool() { return detail::ProcessState<Pool>(detail::ProcessSlot::Workers); }

}  // namespace

void Worker::Enqueue(std::function<void()> job) { ThePool().Enqueue(std::move(job)); }

void Worker::Join() { ThePool().Join(); }

}  // namespace Engine
