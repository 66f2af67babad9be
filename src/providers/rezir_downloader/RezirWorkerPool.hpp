// providers/rezir_downloader/RezirWorkerPool.hpp
//
// A fixed set of worker threads taking tasks from one queue. Queued tasks can
// be dropped (cancellation); tasks already running are never interrupted by
// the pool, so callers give them their own stop flag. Destruction drops the
// queue and joins every worker.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tav::providers::rezir {

class RezirWorkerPool {
public:
    //! At least one worker.
    explicit RezirWorkerPool(int workers);
    ~RezirWorkerPool();
    RezirWorkerPool(const RezirWorkerPool&) = delete;
    RezirWorkerPool& operator=(const RezirWorkerPool&) = delete;

    void submit(std::function<void()> task);
    //! Forgets the tasks that have not started.
    void drop_queued();
    //! Blocks until no task is queued or running.
    void wait_idle();
    [[nodiscard]] int size() const noexcept { return static_cast<int>(threads_.size()); }

private:
    void run(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any work_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    int running_ = 0;
    std::vector<std::jthread> threads_;
};

}  // namespace tav::providers::rezir
