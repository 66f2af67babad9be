// providers/market_data_library/WorkerThread.hpp
//
// One plain, non-daemon background thread (a broker login, an instrument-
// master refresh) that can be waited for with a time limit. The body runs
// once; `wait_for` answers whether it has ended. Destroying the object joins
// the thread unless it was released, so an owner that outlives the body
// never leaves a joinable thread behind; a released thread is detached and
// left to the process (the shut-down drain does this after its deadline).
// The body must not hold the WorkerThread itself (that would join itself).
//
// Threads: start, wait_for, release and destruction belong to the owner's
// thread; `finished` may be asked from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tav::providers {

class WorkerThread {
public:
    //! Starts the thread at once; `name` is given to the system thread (cut to its limit).
    WorkerThread(std::string name, std::function<void()> body);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    //! True once the body has returned (or thrown: a failure is logged and swallowed).
    [[nodiscard]] bool finished() const;
    //! Waits at most `limit`; true when the body has ended, the thread then joined.
    bool wait_for(std::chrono::milliseconds limit);
    //! Detaches a still-running thread; it is no longer joined.
    void release();

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

    std::string name_;
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

}  // namespace tav::providers
