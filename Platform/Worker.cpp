#include "Platform/Worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine {
namespace {

constexpr unsigned WORKER_THREADS = 2;

class Pool {
public:
    Pool() {
        for (unsigned i = 0; i < WORKER_THREADS; ++i) threads.emplace_back([this] { Loop(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }
    void Enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

private:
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

}  // namespace

void Worker::Enqueue(std::function<void()> job) {
    static Pool pool;
    pool.Enqueue(std::move(job));
}

}  // namespace Engine
