// providers/rezir_downloader/RezirWorkerPool.cpp
#include "providers/rezir_downloader/RezirWorkerPool.hpp"

#include <algorithm>

namespace tav::providers::rezir {

RezirWorkerPool::RezirWorkerPool(int workers) {
    const int count = std::max(1, workers);
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { run(stop); });
    }
}

RezirWorkerPool::~RezirWorkerPool() {
    drop_queued();
    for (auto& thread : threads_) {
        thread.request_stop();
    }
    work_.notify_all();
    threads_.clear();  // joins
}

void RezirWorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    work_.notify_one();
}

void RezirWorkerPool::drop_queued() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
    }
    idle_.notify_all();
}

void RezirWorkerPool::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void RezirWorkerPool::run(const std::stop_token& stop) {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!work_.wait(lock, stop, [this] { return !queue_.empty(); })) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        try {
            task();
        } catch (...) {
            // Tasks report their own failures; one that escapes must not end the worker.
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

}  // namespace tav::providers::rezir
