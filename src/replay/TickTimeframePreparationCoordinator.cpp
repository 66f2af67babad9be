// replay/TickTimeframePreparationCoordinator.cpp
#include "replay/TickTimeframePreparationCoordinator.hpp"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <string>

#include "core/Errors.hpp"
#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/bounded_tick_context.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::replay {

namespace {

using TickTimeframePreparationCoordinatorClock = std::chrono::steady_clock;

double rounded_ms(TickTimeframePreparationCoordinatorClock::time_point since) {
    const double ms = std::chrono::duration<double, std::milli>(TickTimeframePreparationCoordinatorClock::now() - since).count();
    return std::round(ms * 1000.0) / 1000.0;
}

// The error's kind as its users know it, for the text of a failed completion.
std::string_view error_type_name(const std::exception& error) noexcept {
    if (dynamic_cast<const core::FileNotFoundError*>(&error) != nullptr) {
        return "FileNotFoundError";
    }
    if (dynamic_cast<const core::OsError*>(&error) != nullptr) {
        return "OSError";
    }
    if (dynamic_cast<const core::ValueError*>(&error) != nullptr) {
        return "ValueError";
    }
    if (dynamic_cast<const core::TypeError*>(&error) != nullptr) {
        return "TypeError";
    }
    if (dynamic_cast<const core::KeyError*>(&error) != nullptr) {
        return "KeyError";
    }
    if (dynamic_cast<const core::IndexError*>(&error) != nullptr) {
        return "IndexError";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "MemoryError";
    }
    return "Error";
}

core::Json result_fields(PreparationState state, TickTimeframePreparationCoordinatorClock::time_point started, const std::string* error) {
    core::Json fields = core::Json::object();
    fields["state"] = std::string{preparation_state_text(state)};
    fields["duration_ms"] = rounded_ms(started);
    if (error != nullptr) {
        fields["error"] = *error;
    }
    return fields;
}

}  // namespace

TickTimeframePreparationCoordinator::TickTimeframePreparationCoordinator(
    std::shared_ptr<storage::DatasetSourceCoordinator> sources, EventSink sink)
    : sources_(sources != nullptr ? std::move(sources) : process_dataset_source_coordinator()),
      sink_(std::move(sink)) {}

TickTimeframePreparationCoordinator::~TickTimeframePreparationCoordinator() { shutdown(); }

void TickTimeframePreparationCoordinator::set_event_sink(EventSink sink) {
    const std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void TickTimeframePreparationCoordinator::trace_event(std::string_view event, const PreparationWork& work,
                                               const core::Json& fields) noexcept {
    EventSink sink;
    {
        const std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (!sink) {
        return;
    }
    try {
        sink(event, work, fields);
    } catch (...) {
        // A diagnostic must never change what it observes.
    }
}

PreparationWork TickTimeframePreparationCoordinator::request(const BoundedTickHistoricalContextProvider& provider,
                                                             std::string_view timeframe, int context_bars) {
    const std::lock_guard lock(mutex_);
    if (shut_down_) {
        throw core::RuntimeError(std::string{PREPARATION_COORDINATOR_SHUT_DOWN_MESSAGE});
    }
    const TickTimeframePreparationCoordinatorClock::time_point started = TickTimeframePreparationCoordinatorClock::now();
    PreparationWork work;
    work.request = provider.request_identity(timeframe, context_bars);
    work.token = ++token_;
    work.path = provider.path().string();
    work.replay_start = provider.replay_start();
    work.coordinator_session_generation = sources_->session_generation();
    work.source_generation_offset = provider.source_generation_offset();
    trace_event("REQUEST_IDENTITY_READY", work, core::Json{{"duration_ms", rounded_ms(started)}});

    Entry entry{work, std::make_shared<std::atomic<bool>>(false)};
    if (!active_) {
        start_locked(std::move(entry));
        trace_event("WORKER_QUEUED", work, core::Json{{"queue_state", "active"}});
    } else {
        active_->cancel->store(true);
        // A work already waiting is dropped unseen: it never completes.
        pending_ = std::move(entry);
        trace_event("WORKER_QUEUED", work, core::Json{{"queue_state", "pending_replaces_latest"}});
    }
    return work;
}

void TickTimeframePreparationCoordinator::start_locked(Entry entry) {
    active_ = std::move(entry);
    active_started_ = false;
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { worker_loop(); });
        // Fifteen characters, the most a Linux thread name holds.
        pthread_setname_np(worker_.native_handle(), std::string{PREPARATION_THREAD_NAME}.c_str());
    }
    wake_.notify_all();
}

void TickTimeframePreparationCoordinator::supersede() {
    const std::lock_guard lock(mutex_);
    ++token_;
    if (active_) {
        active_->cancel->store(true);
    }
    pending_.reset();
}

std::vector<PreparationCompletion> TickTimeframePreparationCoordinator::drain_completed() {
    const std::lock_guard lock(mutex_);
    std::vector<PreparationCompletion> out = std::move(completed_);
    completed_.clear();
    return out;
}

bool TickTimeframePreparationCoordinator::has_outstanding_work() const {
    const std::lock_guard lock(mutex_);
    return active_.has_value() || pending_.has_value() || !completed_.empty();
}

PreparationState TickTimeframePreparationCoordinator::state() const {
    const std::lock_guard lock(mutex_);
    if (active_) {
        return PreparationState::PREPARING;
    }
    return pending_ ? PreparationState::REQUESTED : PreparationState::IDLE;
}

bool TickTimeframePreparationCoordinator::is_current(const PreparationCompletion& completion) const {
    const std::lock_guard lock(mutex_);
    return !shut_down_ && completion.work.token == token_;
}

bool TickTimeframePreparationCoordinator::is_shut_down() const {
    const std::lock_guard lock(mutex_);
    return shut_down_;
}

void TickTimeframePreparationCoordinator::shutdown() {
    {
        const std::lock_guard lock(mutex_);
        if (!shut_down_) {
            shut_down_ = true;
            ++token_;
            if (active_) {
                active_->cancel->store(true);
            }
            pending_.reset();
        }
        wake_.notify_all();
    }
    // Joined, never detached: a worker left running would use the reader,
    // the sources and this object after they are gone. A sink that shuts the
    // coordinator down from the worker itself cannot join its own thread;
    // the destructor joins it later.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
}

void TickTimeframePreparationCoordinator::worker_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return shut_down_ || (active_ && !active_started_); });
        if (shut_down_) {
            if (active_ && !active_started_) {
                active_.reset();  // never started: no completion
            }
            return;
        }
        active_started_ = true;
        const Entry entry = *active_;
        lock.unlock();
        PreparationCompletion completion = run(entry);
        lock.lock();
        completed_.push_back(std::move(completion));
        active_.reset();
        if (pending_ && !shut_down_) {
            // Straight from a cancelled work to the latest request.
            active_ = std::move(pending_);
            pending_.reset();
            active_started_ = false;
        }
    }
}

PreparationCompletion TickTimeframePreparationCoordinator::run(const Entry& entry) {
    const PreparationWork& work = entry.work;
    const TickTimeframePreparationCoordinatorClock::time_point started = TickTimeframePreparationCoordinatorClock::now();
    const auto cancelled = [&entry] { return entry.cancel->load(); };
    PreparationCompletion completion;
    completion.work = work;
    trace_event("WORKER_START", work, core::Json::object());
    try {
        if (cancelled() || sources_->session_generation() != work.coordinator_session_generation) {
            throw PreparationCancelled();
        }
        std::shared_ptr<const TickBootstrapContext> context;
        {
            const storage::DatasetSourceReadScope lease = sources_->acquire_read(work.path);
            trace_event("VAZA_LEASE_ACQUIRED", work,
                 core::Json{{"lease_source_generation", lease.lease().source_generation},
                            {"lease_session_generation", lease.lease().session_generation}});
            if (cancelled()) {
                throw PreparationCancelled();
            }
            if (lease.lease().source_generation + work.source_generation_offset != work.request.source_generation ||
                lease.lease().session_generation != work.coordinator_session_generation) {
                completion.state = PreparationState::STALE;
                trace_event("WORKER_RESULT_READY", work, result_fields(completion.state, started, nullptr));
                return completion;
            }
            BoundedTickContextOptions options;
            options.source_lease = &lease.lease();
            options.coordinator = sources_.get();
            options.cancel_check = cancelled;
            context = std::make_shared<const TickBootstrapContext>(bounded_tick_context(
                work.path, work.replay_start, work.request.timeframe, work.request.context_bars, options));
        }
        trace_event("WORKER_PREP_COMPLETE", work, core::Json{{"duration_ms", rounded_ms(started)}});
        if (cancelled()) {
            throw PreparationCancelled();
        }
        completion.state = PreparationState::READY;
        completion.prepared = std::make_shared<const TickTimeframePreparedContext>(work.request, std::move(context));
    } catch (const PreparationCancelled&) {
        completion.state = PreparationState::CANCELLED;
    } catch (const core::RuntimeError& error) {
        const std::string message = error.what();
        if (cancelled() || message.find("invalidated") != std::string::npos) {
            completion.state = PreparationState::STALE;
        } else {
            completion.state = PreparationState::FAILED;
            completion.error = message;
        }
    } catch (const std::exception& error) {
        completion.state = PreparationState::FAILED;
        completion.error = std::string{error_type_name(error)} + ": " + error.what();
    } catch (...) {
        completion.state = PreparationState::FAILED;
        completion.error = "Error: unknown failure";
    }
    trace_event("WORKER_RESULT_READY", work, result_fields(completion.state, started, &completion.error));
    return completion;
}

}  // namespace tav::replay
