// providers/market_data_library/WorkerRegistry.hpp
//
// The application's record of its running background workers, so that
// quitting never destroys one that still runs. Destroying a running QThread
// aborts the process and destroying a joinable std::thread terminates it; at
// shut-down the registry therefore asks every worker to stop, waits for them
// within one total deadline, and releases those that are still running: their
// owner must then leave them alive (leak them) and let the process exit.
// Publication is atomic, so a released worker leaves at worst a ".part" file.
//
// A worker is described by three callables, so any kind of thread fits:
// `request_cancel` sets its token (thread-safe, never blocks), `wait_for`
// waits at most the given time and says whether it has stopped, and
// `release` hands a still-running worker over to the process.
//
// Threads: workers are added and drained on the owner's thread and removed
// from any thread (a finishing worker removes itself); one mutex guards the
// list, and no callable runs under it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tav::providers {

class WorkerRegistry {
public:
    //! The whole wait of a drain at shut-down.
    static constexpr std::chrono::milliseconds SHUTDOWN_DEADLINE{10'000};

    using WorkerId = std::uint64_t;

    struct Worker {
        //! For the log ("download EURUSD", ...).
        std::string name;
        std::function<void()> request_cancel;
        //! True once the worker has stopped; waits at most the given time.
        std::function<bool(std::chrono::milliseconds)> wait_for;
        //! Called for a worker still running at the deadline.
        std::function<void()> release;
    };

    struct DrainReport {
        std::size_t stopped = 0;
        //! Names of the workers left running and released.
        std::vector<std::string> released;
    };

    //! Tracks the worker until it is removed or drained.
    WorkerId add(Worker worker);
    //! Forgets a worker that has finished; an unknown id changes nothing.
    void remove(WorkerId id) noexcept;
    [[nodiscard]] std::size_t size() const;

    //! Asks every tracked worker to stop, then waits for each within one
    //! total `deadline`, and releases those still running. Every worker is
    //! forgotten afterwards. A callable that throws is logged and counts as
    //! "still running" for a wait. Never throws.
    DrainReport drain(std::chrono::milliseconds deadline = SHUTDOWN_DEADLINE) noexcept;

private:
    mutable std::mutex mutex_;
    std::map<WorkerId, Worker> workers_;
    WorkerId next_id_ = 1;
};

}  // namespace tav::providers
