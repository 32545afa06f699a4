/*
 * Holds callbacks in one mutex-guarded queue, filled by Post and emptied by Drain or Clear. The
 * owner thread's id sits beside it as an atomic, so IsMainThread compares ids without taking the
 * lock.
 */
#include <corvane/platform/MainThread.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <corvane/platform/Application.h>
#include <corvane/platform/Guard.h>

namespace Engine {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    std::atomic<std::thread::id> owner{std::this_thread::get_id()};
};

Queue& TheQueue() { return detail::ProcessState<Queue>(detail::ProcessSlot::MainThread); }

}  // namespace

void MainThread::Post(std::function<void()> work) {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.work.push_back(std::move(work));
}

bool MainThread::IsMainThread() { return TheQueue().owner.load() == std::this_thread::get_id(); }

int MainThread::Drain() {
    auto& queue = TheQueue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(queue.mutex);
        // Swapping lets the work run unlocked, so a callback may itself call Post. With 3 items
        // queued and one of them posting another, this returns 3 and leaves 1 pending.
        batch.swap(queue.work);
    }
    for (auto& work : batch) RunGuarded(work);
    return static_cast<int>(batch.size());
}

int MainThread::pendingCount() {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return static_cast<int>(queue.work.size());
}

void MainThread::BindToCurrentThread() { TheQueue().owner.store(std::this_thread::get_id()); }

void MainThread::Clear() {
    auto& queue = TheQueue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(queue.mutex);
        // The closures are destroyed after the lock is released, since a captured object's
        // destructor may call Post and the mutex is not recursive.
        dropped.swap(queue.work);
    }
}

}  // namespace Engine
