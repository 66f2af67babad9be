// replay/ReplayPlaybackCoordinator.hpp
//
// The single owner of continuous playback. Every timer firing turns the wall
// time elapsed since the previous one into a credit of units at the target
// rate of the current speed (capped at a debt window, so a stall is never
// replayed at full length), runs at most that many units within the speed's
// slice budget, and decides whether the chart and panels are republished. At
// MAX (when built MAX-capable) the credit is dropped: each zero-delay firing
// runs one burst of as many units as fit a short budget.
//
// Invariants:
// - Units run only between begin_slice and end_slice, and every publication
//   happens after end_slice, so the chart paints once per publication.
// - Every change of playback intent bumps `generation`. A slice compares it
//   before and after each unit, and the timer is re-armed only under the
//   generation captured when the firing began, so a stale slice never re-arms.
// - The clock, the CPU clock, the memory sampler and the timer are ports; the
//   class knows no Qt and reads no time on its own.
//
// GUI thread only; nothing is locked. Units may re-enter the coordinator.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "replay/ReplayBurstSchedulerConfig.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/ReplayPlaybackMetrics.hpp"
#include "replay/ReplaySliceResult.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "replay/ReplayTimer.hpp"
#include "replay/ReplayUnitExecutor.hpp"

namespace tav::replay {

//! The ten numeric production speeds, in selector order.
inline const std::vector<int> PRODUCTION_REPLAY_SPEEDS{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
//! Target units per second of a production speed (from 50 up it is not the multiplier); 0 if unknown.
[[nodiscard]] int production_replay_speed_target(int speed) noexcept;
//! Slice budget of a production speed in milliseconds; 0.0 if unknown.
[[nodiscard]] double production_replay_slice_budget_ms(int speed) noexcept;
//! The effective speed reported while at MAX.
inline constexpr int MAX_REPLAY_EFFECTIVE_SPEED = 0;

//! Construction settings; every field has the production default.
struct ReplayPlaybackCoordinatorOptions {
    double slice_budget_ms = 8.0;
    double debt_window_seconds = 0.25;
    std::int64_t emergency_units_per_slice = 4096;
    double publication_interval_ms = 150.0;
    double qualified_500_publication_interval_ms = 250.0;
    std::vector<int> supported_speeds = PRODUCTION_REPLAY_SPEEDS;
    //! Set: the coordinator also accepts MAX and runs it in bursts with this config.
    std::optional<ReplayBurstSchedulerConfig> burst_config;
};

//! The injected time sources; empty pointers mean the process's own.
struct ReplayPlaybackClocks {
    ReplayClock* clock = nullptr;
    ReplayClock* cpu_clock = nullptr;
    MemorySampler* memory_sampler = nullptr;
};

//! Which loop a firing runs.
enum class ReplaySchedulerMode {
    Paced,         //!< numeric speed: credit, quota, slice budget
    Burst,         //!< MAX: zero-delay bursts
    BurstFallback  //!< MAX selected, but paced at the largest numeric speed until the next speed change
};

class ReplayPlaybackCoordinator {
public:
    //! The executor for the next slice; nullptr when none is available.
    using ExecutorProvider = std::function<ReplayUnitExecutor*()>;
    //! Told "Replay stopped: {error}" when a unit failed at a timer firing.
    using FailureHandler = std::function<void(const std::string& message)>;

    //! Takes the timer over and binds its firing. Throws core::ValueError
    //! "At least one replay speed is required" for an empty speed list.
    ReplayPlaybackCoordinator(std::unique_ptr<ReplayTimer> timer, ReplayPlaybackCoordinatorOptions options = {},
                              ReplayPlaybackClocks clocks = {});
    ~ReplayPlaybackCoordinator();
    ReplayPlaybackCoordinator(const ReplayPlaybackCoordinator&) = delete;
    ReplayPlaybackCoordinator& operator=(const ReplayPlaybackCoordinator&) = delete;

    // Observation.
    [[nodiscard]] ReplayTimer& timer() noexcept { return *timer_; }
    [[nodiscard]] bool is_max_capable() const noexcept { return burst_config_.has_value(); }
    //! The numeric speed, or ReplaySpeedPreset::MAX while MAX is selected.
    [[nodiscard]] ReplaySpeedValue speed() const;
    //! The numeric speed the pacing uses (1000 while MAX is selected).
    [[nodiscard]] int numeric_speed() const noexcept { return numeric_speed_; }
    [[nodiscard]] bool is_max_speed() const noexcept { return max_selected_; }
    [[nodiscard]] int target_replay_units_per_second() const noexcept;
    //! The numeric speeds as integers, then MAX when MAX-capable.
    [[nodiscard]] std::vector<ReplaySpeedValue> supported_speeds() const;
    [[nodiscard]] bool is_running() const noexcept { return running_; }
    [[nodiscard]] std::uint64_t generation() const noexcept { return generation_; }
    //! 1000 / target, truncated, clamped to 1..1000. Kept with the speed: the
    //! tick profiler asks for it on every tick.
    [[nodiscard]] int timer_interval_ms() const noexcept { return timer_interval_ms_; }
    [[nodiscard]] double slice_budget_ms() const noexcept;
    [[nodiscard]] int publication_interval_ms() const noexcept;
    [[nodiscard]] ReplaySchedulerMode mode() const noexcept;
    //! "burst" or "slice".
    [[nodiscard]] std::string_view scheduler_mode() const noexcept;
    [[nodiscard]] const ReplayPlaybackMetrics& metrics() const noexcept { return metrics_; }
    [[nodiscard]] const std::optional<ReplayBurstSchedulerConfig>& burst_config() const noexcept { return burst_config_; }
    [[nodiscard]] std::int64_t burst_publication_count() const noexcept { return burst_publication_count_; }
    [[nodiscard]] std::int64_t burst_fallback_count() const noexcept { return burst_fallback_count_; }

    // Commands.
    void set_executor_provider(ExecutorProvider provider) { provider_ = std::move(provider); }
    void set_failure_handler(FailureHandler handler) { failure_handler_ = std::move(handler); }
    //! An integer speed, or ReplaySpeedPreset::MAX. MAX-capable: parsed as a
    //! speed first, then as a plain integer; otherwise a plain integer.
    //! Throws core::ValueError "Unsupported replay speed: ..." for a text that is no integer.
    [[nodiscard]] ReplaySpeedValue normalize_speed(const ReplaySpeedValue& speed) const;
    //! Returns timer_interval_ms of the new speed. Throws core::ValueError
    //! "Unsupported replay speed: <value as passed>", changing nothing.
    int set_speed(const ReplaySpeedValue& speed);
    //! Starts (or restarts) playback; returns the new generation.
    std::uint64_t start();
    //! Stops playback; returns the new generation. `requested_at` (a reading of
    //! the injected clock) measures the pause or stop latency; default now.
    std::uint64_t interrupt(std::string_view reason = "interrupt", bool force_publication = false,
                            std::optional<std::chrono::nanoseconds> requested_at = std::nullopt);
    //! The timer's work. Exceptions of units propagate (the timer firing catches them).
    ReplaySliceResult process_scheduled_slice();
    //! One paced slice for `executor` under `captured_generation` (default: the current one).
    ReplaySliceResult run_slice(ReplayUnitExecutor& executor,
                                std::optional<std::uint64_t> captured_generation = std::nullopt);
    [[nodiscard]] bool publication_due(bool force = false);
    //! Counts a publication made now by code outside a slice.
    void record_publication();
    void reset_metrics();
    [[nodiscard]] core::Json snapshot();

    //! What the timer calls: a firing that never throws. A unit that throws
    //! stops playback honestly (interrupt "unit_error" with a guarded forced
    //! publication) and the failure handler is told "Replay stopped: {error}".
    void on_timer_fired() noexcept;

private:
    ReplaySliceResult paced_firing();
    ReplaySliceResult run_burst(ReplayUnitExecutor& executor, std::uint64_t captured_generation);
    std::int64_t accumulate_quota(std::chrono::nanoseconds now);
    void reset_quota(std::chrono::nanoseconds now);
    void rearm();
    void rearm_paced();
    void record_slice(const ReplayUnitExecutor& executor, std::int64_t units, double duration_ms, bool interrupted);
    void update_debt_metrics();
    void sample_memory() noexcept;
    void open_segments(std::chrono::nanoseconds now);
    void close_segments(std::chrono::nanoseconds now);
    bool publish(ReplayUnitExecutor& executor, bool force);
    [[nodiscard]] bool is_supported_numeric(int speed) const noexcept;
    [[nodiscard]] std::int64_t target_for(int speed) const noexcept;
    [[nodiscard]] double budget_seconds_for(int speed) const noexcept;
    [[nodiscard]] std::chrono::nanoseconds publication_interval() const noexcept;

    std::unique_ptr<ReplayTimer> timer_;
    ReplayClock& clock_;
    ReplayClock& cpu_clock_;
    MemorySampler& memory_sampler_;

    double slice_budget_floor_seconds_;
    double debt_window_seconds_;
    std::int64_t emergency_units_per_slice_;
    std::chrono::nanoseconds publication_interval_;
    std::chrono::nanoseconds qualified_500_publication_interval_;
    std::vector<int> supported_;
    std::vector<std::int64_t> targets_;
    std::vector<double> budgets_seconds_;
    std::optional<ReplayBurstSchedulerConfig> burst_config_;

    ExecutorProvider provider_;
    FailureHandler failure_handler_;
    int numeric_speed_;
    int timer_interval_ms_ = 1;
    //! Sets the numeric speed and the timer interval that follows from it.
    void set_numeric_speed(int speed) noexcept;
    bool running_ = false;
    std::uint64_t generation_ = 0;
    double credit_ = 0.0;
    std::optional<std::chrono::nanoseconds> last_quota_time_;
    std::optional<std::chrono::nanoseconds> last_publication_;
    std::optional<std::chrono::nanoseconds> wall_segment_start_;
    std::optional<std::chrono::nanoseconds> cpu_segment_start_;
    ReplayPlaybackMetrics metrics_;

    bool max_selected_ = false;
    bool fallback_ = false;
    bool burst_running_ = false;
    std::int64_t burst_publication_count_ = 0;
    std::int64_t burst_fallback_count_ = 0;
};

//! The coordinator the application runs: MAX-capable with the production
//! speeds and the burst config from `environment`; if building that fails, a
//! plain coordinator with defaults (no MAX).
[[nodiscard]] std::unique_ptr<ReplayPlaybackCoordinator> create_replay_playback_coordinator(
    std::unique_ptr<ReplayTimer> timer, const storage::EnvironmentLookup& environment = storage::process_environment(),
    ReplayPlaybackClocks clocks = {});

}  // namespace tav::replay
