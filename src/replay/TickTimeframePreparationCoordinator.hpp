// replay/TickTimeframePreparationCoordinator.hpp
//
// Prepares the pre-start history of cold tick timeframes on one background
// worker thread ("VAZAPreparation"), so the GUI thread and playback keep
// running while a container is read. At most one work runs and at most one
// more waits; a newer request cancels the running one and replaces the
// waiting one, and a token advanced by every request, supersede and shutdown
// makes only the latest request's completion current.
//
// The worker only reads the container and builds an immutable result; it
// never touches a provider, the chart or any GUI object. Completions wait
// here until the GUI thread drains them (replay/tick_preparation_polling.hpp)
// and decides alone what is admitted and published.
//
// Locking: one re-entrant mutex guards the bookkeeping; the identity of a
// request is formed under it and reads the dataset source coordinator under
// that one's own lock, so the order is always this lock, then the source
// coordinator's. The worker never holds this lock while it takes or waits for
// a lease. shutdown() joins the worker; the join is short because the build
// tests its cancel flag at every chunk. The dataset source coordinator is
// held by shared pointer, so it outlives the worker.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Json.hpp"
#include "replay/PreparationCompletion.hpp"
#include "replay/PreparationState.hpp"
#include "replay/PreparationWork.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::replay {

class BoundedTickHistoricalContextProvider;

inline constexpr std::string_view PREPARATION_COORDINATOR_SHUT_DOWN_MESSAGE = "Preparation coordinator is shut down.";
inline constexpr std::string_view PREPARATION_THREAD_NAME = "VAZAPreparation";
//! The events the sink receives on the worker thread; the others come from
//! the thread that called `request`. A sink must not read GUI state for these.
inline constexpr std::array<std::string_view, 4> PREPARATION_WORKER_EVENTS{
    "WORKER_START", "VAZA_LEASE_ACQUIRED", "WORKER_RESULT_READY", "WORKER_PREP_COMPLETE"};
[[nodiscard]] constexpr bool is_preparation_worker_event(std::string_view event) noexcept {
    for (const std::string_view name : PREPARATION_WORKER_EVENTS) {
        if (name == event) {
            return true;
        }
    }
    return false;
}

class TickTimeframePreparationCoordinator {
public:
    //! Diagnostic only: called with an event name, the work and its fields;
    //! whatever it throws is swallowed and it never steers the work.
    using EventSink = std::function<void(std::string_view event, const PreparationWork& work, const core::Json& fields)>;

    //! Without sources the process-wide dataset source coordinator serves.
    explicit TickTimeframePreparationCoordinator(std::shared_ptr<storage::DatasetSourceCoordinator> sources = nullptr,
                                                 EventSink sink = {});
    //! Shuts down (and joins) when not done yet.
    ~TickTimeframePreparationCoordinator();
    TickTimeframePreparationCoordinator(const TickTimeframePreparationCoordinator&) = delete;
    TickTimeframePreparationCoordinator& operator=(const TickTimeframePreparationCoordinator&) = delete;

    void set_event_sink(EventSink sink);

    //! GUI thread. Forms the request's identity from `provider` now and
    //! starts it, or makes it the one waiting work. core::RuntimeError
    //! "Preparation coordinator is shut down." after shutdown; the provider's
    //! errors when the identity cannot be formed (nothing changes then).
    PreparationWork request(const BoundedTickHistoricalContextProvider& provider, std::string_view timeframe,
                            int context_bars);
    //! Makes nothing current: cancels the running work, drops the waiting one.
    void supersede();
    //! The completions not yet drained, oldest first.
    [[nodiscard]] std::vector<PreparationCompletion> drain_completed();
    //! A work is running or waiting, or a completion waits to be drained.
    [[nodiscard]] bool has_outstanding_work() const;
    //! PREPARING with a running work, else REQUESTED with a waiting one, else IDLE.
    [[nodiscard]] PreparationState state() const;
    [[nodiscard]] bool is_current(const PreparationCompletion& completion) const;
    //! Final: cancels the running work, drops the waiting one, refuses later
    //! requests, and waits for the worker to finish. Safe to call twice.
    void shutdown();
    [[nodiscard]] bool is_shut_down() const;

    [[nodiscard]] const std::shared_ptr<storage::DatasetSourceCoordinator>& sources() const noexcept {
        return sources_;
    }

private:
    struct Entry {
        PreparationWork work;
        std::shared_ptr<std::atomic<bool>> cancel;
    };

    void start_locked(Entry entry);
    void worker_loop();
    PreparationCompletion run(const Entry& entry);
    void trace_event(std::string_view event, const PreparationWork& work, const core::Json& fields) noexcept;

    std::shared_ptr<storage::DatasetSourceCoordinator> sources_;
    mutable std::recursive_mutex mutex_;
    std::condition_variable_any wake_;
    EventSink sink_;
    std::int64_t token_ = 0;
    std::optional<Entry> active_;
    bool active_started_ = false;
    std::optional<Entry> pending_;
    std::vector<PreparationCompletion> completed_;
    bool shut_down_ = false;
    std::thread worker_;
};

}  // namespace tav::replay
