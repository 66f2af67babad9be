// replay/ReplayPlaybackCoordinator.cpp
#include "replay/ReplayPlaybackCoordinator.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "replay/replay_integer_text.hpp"

namespace tav::replay {
namespace {

using std::chrono::nanoseconds;

struct SpeedRow {
    int speed;
    int target;
    double budget_ms;
};

constexpr std::array<SpeedRow, 10> PRODUCTION_TABLE{{{1, 1, 8.0},
                                                     {2, 2, 8.0},
                                                     {5, 5, 8.0},
                                                     {10, 10, 8.0},
                                                     {20, 20, 8.0},
                                                     {50, 200, 8.0},
                                                     {100, 500, 8.0},
                                                     {200, 1000, 10.0},
                                                     {500, 2000, 16.0},
                                                     {1000, 3000, 24.0}}};

// The numeric speed MAX paces a fallback slice with: the largest production speed.
constexpr int MAX_NUMERIC_SPEED = 1000;
constexpr std::int64_t QUALIFIED_500_TARGET = 500;
constexpr double CREDIT_EPSILON = 1e-9;
// A burst reads the clock after `stride` units. While two reads lie closer
// than BURST_CLOCK_READ_SPACING the stride doubles (to at most
// MAX_BURST_CLOCK_STRIDE), so that with units of a few nanoseconds the clock
// read stops being most of a unit's cost; reads further apart than four
// spacings bring it back to one unit. A budget or a due publication is then
// seen at most a few microseconds late.
constexpr std::chrono::nanoseconds BURST_CLOCK_READ_SPACING{2'000};
constexpr std::int64_t MAX_BURST_CLOCK_STRIDE = 64;

// The bytes of a result that only says "processed": the one a MAX burst
// goes on after.
static_assert(sizeof(ReplayWorkResult) == sizeof(std::uint32_t));
constexpr std::uint32_t PLAIN_UNIT = std::bit_cast<std::uint32_t>(ReplayWorkResult{});

constexpr std::array<std::string_view, 6> STOP_REASONS{"stop",          "replay_reset",     "dataset_reset",
                                                       "session_reset", "workspace_close", "simulation_start"};

double seconds_of(nanoseconds span) { return static_cast<double>(span.count()) / 1e9; }
double millis_of(nanoseconds span) { return static_cast<double>(span.count()) / 1e6; }
nanoseconds from_seconds(double seconds) { return nanoseconds{static_cast<std::int64_t>(std::llround(seconds * 1e9))}; }

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = core::get_logger("ovt.replay_playback");
    return logger;
}

// Runs end_slice on every way out of a slice's unit loop, the throwing one included,
// so the chart's publication batch is always closed.
template <typename Loop>
void run_between_slice_calls(ReplayUnitExecutor& executor, Loop&& loop) {
    executor.begin_slice();
    try {
        loop();
    } catch (...) {
        executor.end_slice();
        throw;
    }
    executor.end_slice();
}

struct SliceFold {
    std::int64_t units = 0;
    bool interrupted = false;
    bool budget_exhausted = false;
    bool terminal_event = false;
    bool end_of_stream = false;
    bool publication_requested = false;
    ReplayWorkResult last;

    void fold(const ReplayWorkResult& result) {
        last = result;
        publication_requested = publication_requested || result.publication_requested;
        terminal_event = terminal_event || result.terminal_event;
        end_of_stream = end_of_stream || result.end_of_stream || !result.processed;
    }
};

//! What a unit attempt gives when the executor cannot step: nothing processed, the end of the stream.
constexpr ReplayWorkResult no_unit() noexcept {
    ReplayWorkResult none;
    none.processed = false;
    none.end_of_stream = true;
    none.publication_requested = true;
    return none;
}

// Inlined into the slice loop: at MAX it runs once per unit.
[[gnu::always_inline]] inline ReplayWorkResult next_unit(ReplayUnitExecutor& executor) {
    if (!executor.can_step()) {
        return no_unit();
    }
    return executor.step_one();
}

// next_unit's result as its four bytes, for the MAX burst's loop.
[[gnu::always_inline]] inline std::uint32_t next_unit_word(ReplayUnitExecutor& executor) {
    if (!executor.can_step()) {
        return std::bit_cast<std::uint32_t>(no_unit());
    }
    return std::bit_cast<std::uint32_t>(executor.step_one());
}

}  // namespace

int production_replay_speed_target(int speed) noexcept {
    for (const SpeedRow& row : PRODUCTION_TABLE) {
        if (row.speed == speed) {
            return row.target;
        }
    }
    return 0;
}

double production_replay_slice_budget_ms(int speed) noexcept {
    for (const SpeedRow& row : PRODUCTION_TABLE) {
        if (row.speed == speed) {
            return row.budget_ms;
        }
    }
    return 0.0;
}

ReplayPlaybackCoordinator::ReplayPlaybackCoordinator(std::unique_ptr<ReplayTimer> timer,
                                                     ReplayPlaybackCoordinatorOptions options,
                                                     ReplayPlaybackClocks clocks)
    : timer_(std::move(timer)),
      clock_(clocks.clock ? *clocks.clock : steady_replay_clock()),
      cpu_clock_(clocks.cpu_clock ? *clocks.cpu_clock : process_cpu_replay_clock()),
      memory_sampler_(clocks.memory_sampler ? *clocks.memory_sampler : process_memory_sampler()),
      slice_budget_floor_seconds_(std::max(0.001, options.slice_budget_ms / 1000.0)),
      debt_window_seconds_(std::max(0.001, options.debt_window_seconds)),
      emergency_units_per_slice_(std::max<std::int64_t>(1, options.emergency_units_per_slice)),
      burst_config_(options.burst_config),
      numeric_speed_(0) {
    if (!timer_) {
        throw core::ValueError("The playback coordinator needs a timer");
    }
    if (options.supported_speeds.empty()) {
        throw core::ValueError("At least one replay speed is required");
    }
    const double interval_s = std::max(0.001, options.publication_interval_ms / 1000.0);
    const double qualified_s = std::max(interval_s, options.qualified_500_publication_interval_ms / 1000.0);
    publication_interval_ = from_seconds(interval_s);
    qualified_500_publication_interval_ = from_seconds(qualified_s);
    supported_ = std::move(options.supported_speeds);
    for (const int speed : supported_) {
        const int target = production_replay_speed_target(speed);
        targets_.push_back(target > 0 ? target : speed);
        const double table_budget_ms = production_replay_slice_budget_ms(speed);
        const double budget_ms = table_budget_ms > 0.0 ? table_budget_ms : options.slice_budget_ms;
        budgets_seconds_.push_back(std::max(slice_budget_floor_seconds_, budget_ms / 1000.0));
    }
    set_numeric_speed(supported_.front());
    timer_->set_timeout_handler([this] { on_timer_fired(); });
    sample_memory();
}

ReplayPlaybackCoordinator::~ReplayPlaybackCoordinator() {
    timer_->stop();
    timer_->set_timeout_handler({});
}

// ---- observation ------------------------------------------------------------

ReplaySpeedValue ReplayPlaybackCoordinator::speed() const {
    if (max_selected_) {
        return ReplaySpeedPreset::MAX;
    }
    return std::int64_t{numeric_speed_};
}

std::int64_t ReplayPlaybackCoordinator::target_for(int speed) const noexcept {
    for (std::size_t i = 0; i < supported_.size(); ++i) {
        if (supported_[i] == speed) {
            return targets_[i];
        }
    }
    const int target = production_replay_speed_target(speed);
    return target > 0 ? target : speed;
}

double ReplayPlaybackCoordinator::budget_seconds_for(int speed) const noexcept {
    for (std::size_t i = 0; i < supported_.size(); ++i) {
        if (supported_[i] == speed) {
            return budgets_seconds_[i];
        }
    }
    return std::max(slice_budget_floor_seconds_, production_replay_slice_budget_ms(speed) / 1000.0);
}

int ReplayPlaybackCoordinator::target_replay_units_per_second() const noexcept {
    return static_cast<int>(target_for(numeric_speed_));
}

std::vector<ReplaySpeedValue> ReplayPlaybackCoordinator::supported_speeds() const {
    std::vector<ReplaySpeedValue> speeds;
    for (const int speed : supported_) {
        speeds.emplace_back(std::int64_t{speed});
    }
    if (is_max_capable()) {
        speeds.emplace_back(ReplaySpeedPreset::MAX);
    }
    return speeds;
}

void ReplayPlaybackCoordinator::set_numeric_speed(int speed) noexcept {
    numeric_speed_ = speed;
    const std::int64_t target = std::max<std::int64_t>(1, target_for(numeric_speed_));
    timer_interval_ms_ = static_cast<int>(std::clamp<std::int64_t>(1000 / target, 1, 1000));
}

double ReplayPlaybackCoordinator::slice_budget_ms() const noexcept { return budget_seconds_for(numeric_speed_) * 1000.0; }

nanoseconds ReplayPlaybackCoordinator::publication_interval() const noexcept {
    return target_for(numeric_speed_) >= QUALIFIED_500_TARGET ? qualified_500_publication_interval_
                                                               : publication_interval_;
}

int ReplayPlaybackCoordinator::publication_interval_ms() const noexcept {
    return static_cast<int>(std::nearbyint(millis_of(publication_interval())));  // ties to even
}

ReplaySchedulerMode ReplayPlaybackCoordinator::mode() const noexcept {
    if (!max_selected_) {
        return ReplaySchedulerMode::Paced;
    }
    return fallback_ ? ReplaySchedulerMode::BurstFallback : ReplaySchedulerMode::Burst;
}

std::string_view ReplayPlaybackCoordinator::scheduler_mode() const noexcept {
    return mode() == ReplaySchedulerMode::Burst ? "burst" : "slice";
}

bool ReplayPlaybackCoordinator::is_supported_numeric(int speed) const noexcept {
    return std::find(supported_.begin(), supported_.end(), speed) != supported_.end();
}

// ---- speed ------------------------------------------------------------------

ReplaySpeedValue ReplayPlaybackCoordinator::normalize_speed(const ReplaySpeedValue& speed) const {
    if (is_max_capable()) {
        try {
            const ReplaySpeedPreset preset = replay_speed_preset(speed);
            if (is_max(preset)) {
                return ReplaySpeedPreset::MAX;
            }
            return std::int64_t{numeric_multiplier(preset)};
        } catch (const core::ValueError&) {
            // Not a preset: a bare integer still reaches the supported-speed check.
        }
    }
    if (const auto* number = std::get_if<std::int64_t>(&speed)) {
        return *number;
    }
    const std::string text = std::holds_alternative<ReplaySpeedPreset>(speed)
                                 ? std::string(preset_value(std::get<ReplaySpeedPreset>(speed)))
                                 : std::get<std::string>(speed);
    if (const std::optional<std::int64_t> number = parse_integer_text(text)) {
        return *number;
    }
    throw core::ValueError("Unsupported replay speed: " + printed_speed_value(speed));
}

int ReplayPlaybackCoordinator::set_speed(const ReplaySpeedValue& speed) {
    const ReplaySpeedValue normalized = normalize_speed(speed);
    if (std::holds_alternative<ReplaySpeedPreset>(normalized)) {
        max_selected_ = true;
        fallback_ = false;
        set_numeric_speed(MAX_NUMERIC_SPEED);
    } else {
        // Refused before anything changes: a bad speed while at MAX keeps MAX.
        const std::int64_t number = std::get<std::int64_t>(normalized);
        if (number < INT32_MIN || number > INT32_MAX || !is_supported_numeric(static_cast<int>(number))) {
            throw core::ValueError("Unsupported replay speed: " + printed_speed_value(speed));
        }
        max_selected_ = false;
        fallback_ = false;
        set_numeric_speed(static_cast<int>(number));
    }
    if (running_) {
        ++generation_;
        reset_quota(clock_.now());
        rearm();
    }
    return timer_interval_ms();
}

// ---- lifecycle --------------------------------------------------------------

std::uint64_t ReplayPlaybackCoordinator::start() {
    const nanoseconds now = clock_.now();
    ++generation_;
    running_ = true;
    reset_quota(now);
    if (!wall_segment_start_) {
        open_segments(now);
    }
    rearm();
    return generation_;
}

std::uint64_t ReplayPlaybackCoordinator::interrupt(std::string_view reason, bool force_publication,
                                                   std::optional<nanoseconds> requested_at) {
    const nanoseconds now = clock_.now();
    const double latency_ms = std::max(0.0, millis_of(now - requested_at.value_or(now)));
    if (reason == "pause") {
        ++metrics_.pause_count;
        metrics_.pause_latency_total_ms += latency_ms;
        metrics_.maximum_pause_latency_ms = std::max(metrics_.maximum_pause_latency_ms, latency_ms);
    } else if (std::find(STOP_REASONS.begin(), STOP_REASONS.end(), reason) != STOP_REASONS.end()) {
        ++metrics_.stop_count;
        metrics_.stop_latency_total_ms += latency_ms;
        metrics_.maximum_stop_latency_ms = std::max(metrics_.maximum_stop_latency_ms, latency_ms);
    }
    ++generation_;
    running_ = false;
    timer_->stop();
    credit_ = 0.0;
    last_quota_time_.reset();
    close_segments(now);
    if (force_publication && provider_) {
        if (ReplayUnitExecutor* executor = provider_()) {
            publish(*executor, true);
        }
    }
    return generation_;
}

void ReplayPlaybackCoordinator::on_timer_fired() noexcept {
    try {
        process_scheduled_slice();
        return;
    } catch (const std::exception& error) {
        const std::string message = std::string("Replay stopped: ") + error.what();
        log()->error("Replay unit failed during playback: {}", error.what());
        try {
            interrupt("unit_error", true);
        } catch (const std::exception& publish_error) {
            // The state is already Idle when the forced publication runs, so
            // only the refresh is lost.
            log()->error("Publication after a failed replay unit failed: {}", publish_error.what());
        } catch (...) {
            log()->error("Publication after a failed replay unit failed");
        }
        // interrupt may have thrown before it stopped playback.
        running_ = false;
        timer_->stop();
        if (failure_handler_) {
            try {
                failure_handler_(message);
            } catch (...) {
                log()->error("The replay failure handler threw");
            }
        }
    } catch (...) {
        log()->error("Replay unit failed during playback with an unknown error");
        running_ = false;
        timer_->stop();
        try {
            interrupt("unit_error", true);
        } catch (...) {
        }
        if (failure_handler_) {
            try {
                failure_handler_("Replay stopped: unknown error");
            } catch (...) {
            }
        }
    }
}

// ---- firing -----------------------------------------------------------------

ReplaySliceResult ReplayPlaybackCoordinator::process_scheduled_slice() {
    if (!running_) {
        return {};
    }
    if (!max_selected_ || fallback_) {
        return paced_firing();
    }
    if (burst_running_) {
        // A nested event loop inside a unit delivered a firing: the burst cannot
        // nest, so MAX is paced until the speed is chosen again.
        fallback_ = true;
        ++burst_fallback_count_;
        return paced_firing();
    }
    ReplayUnitExecutor* executor = provider_ ? provider_() : nullptr;
    if (executor == nullptr) {
        fallback_ = true;
        ++burst_fallback_count_;
        return paced_firing();
    }
    const std::uint64_t captured = generation_;
    ReplaySliceResult result = run_burst(*executor, captured);
    if (running_ && generation_ == captured) {
        rearm();
    }
    return result;
}

ReplaySliceResult ReplayPlaybackCoordinator::paced_firing() {
    ReplayUnitExecutor* executor = provider_ ? provider_() : nullptr;
    if (executor == nullptr) {
        interrupt("executor_unavailable");
        ReplaySliceResult result;
        result.end_of_stream = true;
        return result;
    }
    const std::uint64_t captured = generation_;
    ReplaySliceResult result = run_slice(*executor, captured);
    if (running_ && generation_ == captured) {
        rearm_paced();
    }
    return result;
}

void ReplayPlaybackCoordinator::reset_quota(nanoseconds now) {
    credit_ = 0.0;
    last_quota_time_ = now;
}

std::int64_t ReplayPlaybackCoordinator::accumulate_quota(nanoseconds now) {
    const double elapsed = last_quota_time_ ? std::max(0.0, seconds_of(now - *last_quota_time_)) : 0.0;
    last_quota_time_ = now;
    const double target = static_cast<double>(target_for(numeric_speed_));
    double credit = credit_ + elapsed * target;
    const double cap = std::max(1.0, target * debt_window_seconds_);
    if (credit > cap) {
        metrics_.discarded_pacing_debt_units += credit - cap;
        credit = cap;
    }
    credit_ = credit;
    update_debt_metrics();
    const double whole = std::floor(credit_ + CREDIT_EPSILON);
    return std::max<std::int64_t>(0, std::min(emergency_units_per_slice_, static_cast<std::int64_t>(whole)));
}

void ReplayPlaybackCoordinator::update_debt_metrics() {
    metrics_.current_pacing_debt_units = credit_;
    metrics_.maximum_pacing_debt_units = std::max(metrics_.maximum_pacing_debt_units, credit_);
}

void ReplayPlaybackCoordinator::rearm() {
    if (!max_selected_ || fallback_) {
        rearm_paced();
        return;
    }
    timer_->stop();
    if (running_) {
        timer_->start(0);  // yield to the event loop between bursts, never wait
    }
}

void ReplayPlaybackCoordinator::rearm_paced() {
    timer_->stop();
    if (!running_) {
        return;
    }
    if (credit_ >= 1.0) {
        timer_->start(0);
        return;
    }
    const double target = static_cast<double>(std::max<std::int64_t>(1, target_for(numeric_speed_)));
    const double delay_ms = std::ceil((1.0 - credit_) / target * 1000.0);
    timer_->start(static_cast<int>(std::max(1.0, delay_ms)));
}

ReplaySliceResult ReplayPlaybackCoordinator::run_slice(ReplayUnitExecutor& executor,
                                                       std::optional<std::uint64_t> captured_generation) {
    const std::uint64_t captured = captured_generation.value_or(generation_);
    if (!running_) {
        return {};
    }
    const nanoseconds started = clock_.now();
    const std::int64_t quota = accumulate_quota(started);
    if (quota == 0) {
        return {};
    }
    const nanoseconds budget = from_seconds(budget_seconds_for(numeric_speed_));
    const std::int64_t limit = std::min(quota, emergency_units_per_slice_);
    SliceFold slice;
    run_between_slice_calls(executor, [&] {
        while (slice.units < limit) {
            if (!running_ || generation_ != captured) {
                slice.interrupted = true;
                break;
            }
            const ReplayWorkResult result = next_unit(executor);
            if (result.processed) {
                ++slice.units;
                credit_ = std::max(0.0, credit_ - 1.0);
            }
            slice.fold(result);
            if (slice.end_of_stream || slice.terminal_event) {
                break;
            }
            if (!running_ || generation_ != captured) {
                slice.interrupted = true;
                break;
            }
            if (clock_.now() - started >= budget) {
                slice.budget_exhausted = true;
                break;
            }
        }
    });
    const nanoseconds ended = clock_.now();
    const double duration_ms = millis_of(ended - started);
    record_slice(executor, slice.units, duration_ms, slice.interrupted);
    update_debt_metrics();
    if (slice.end_of_stream && running_ && generation_ == captured) {
        running_ = false;
        timer_->stop();
        close_segments(ended);
    }
    const bool force = slice.terminal_event || slice.end_of_stream;
    if (slice.units > 0 && (slice.publication_requested || force || publication_due())) {
        publish(executor, force);
    } else if (slice.end_of_stream) {
        publish(executor, true);
    }
    if (slice.end_of_stream) {
        executor.playback_stopped(slice.last);
    }
    ReplaySliceResult result;
    result.units_executed = static_cast<int>(slice.units);
    result.duration_ms = duration_ms;
    result.budget_exhausted = slice.budget_exhausted;
    result.interrupted = slice.interrupted;
    result.terminal_event = slice.terminal_event;
    result.end_of_stream = slice.end_of_stream;
    return result;
}

ReplaySliceResult ReplayPlaybackCoordinator::run_burst(ReplayUnitExecutor& executor, std::uint64_t captured) {
    if (!running_) {
        return {};
    }
    const nanoseconds started = clock_.now();
    const nanoseconds budget = from_seconds(burst_config_->burst_budget_ms / 1000.0);
    const std::int64_t cap = burst_config_->maximum_units_per_burst;
    const nanoseconds interval = publication_interval();
    SliceFold slice;
    burst_running_ = true;
    try {
        run_between_slice_calls(executor, [&] {
            // Playback intent is checked before the first unit and after each
            // one: nothing between two units can change it. The loop keeps its
            // counts in locals and folds the last result once at its end (a
            // result with any flag ends the burst, so that fold is the same).
            if (!running_ || generation_ != captured) {
                slice.interrupted = true;
                return;
            }
            std::int64_t units = 0;
            std::int64_t stride = 1;
            std::int64_t units_to_clock_read = 1;
            nanoseconds last_read = started;
            // The last result as its four bytes, tested as one word.
            std::uint32_t result = PLAIN_UNIT;
            bool stepped = false;
            while (units < cap) {
                result = next_unit_word(executor);
                stepped = true;
                if (result != PLAIN_UNIT) [[unlikely]] {
                    // Anything but a plain processed unit ends the burst.
                    units += std::bit_cast<ReplayWorkResult>(result).processed ? 1 : 0;
                    break;
                }
                ++units;
                if (!running_ || generation_ != captured) {
                    slice.interrupted = true;
                    break;
                }
                if (--units_to_clock_read > 0) {
                    continue;
                }
                // One clock read serves both the publication and the budget test.
                const nanoseconds now = clock_.now();
                if (now - last_read < BURST_CLOCK_READ_SPACING) {
                    stride = std::min(stride * 2, MAX_BURST_CLOCK_STRIDE);
                } else if (now - last_read > 4 * BURST_CLOCK_READ_SPACING) {
                    stride = 1;
                }
                last_read = now;
                units_to_clock_read = stride;
                if (last_publication_ && now - *last_publication_ >= interval && units > 0) {
                    break;
                }
                if (now - started >= budget) {
                    slice.budget_exhausted = true;
                    break;
                }
            }
            slice.units = units;
            if (stepped) {
                slice.fold(std::bit_cast<ReplayWorkResult>(result));
            }
        });
    } catch (...) {
        burst_running_ = false;
        throw;
    }
    burst_running_ = false;
    const nanoseconds ended = clock_.now();
    const double duration_ms = millis_of(ended - started);
    record_slice(executor, slice.units, duration_ms, slice.interrupted);
    update_debt_metrics();
    if (slice.end_of_stream && running_ && generation_ == captured) {
        running_ = false;
        timer_->stop();
        close_segments(ended);
    }
    const bool force = slice.terminal_event || slice.end_of_stream;
    if (slice.units > 0 && (slice.publication_requested || force || publication_due())) {
        ++burst_publication_count_;
        publish(executor, force);
    } else if (slice.end_of_stream) {
        ++burst_publication_count_;
        publish(executor, true);
    }
    if (slice.end_of_stream) {
        executor.playback_stopped(slice.last);
    }
    ReplaySliceResult result;
    result.units_executed = static_cast<int>(std::min<std::int64_t>(slice.units, INT32_MAX));
    result.duration_ms = duration_ms;
    result.budget_exhausted = slice.budget_exhausted;
    result.interrupted = slice.interrupted;
    result.terminal_event = slice.terminal_event;
    result.end_of_stream = slice.end_of_stream;
    return result;
}

// ---- publication and metrics ------------------------------------------------

bool ReplayPlaybackCoordinator::publication_due(bool force) {
    if (force || !last_publication_) {
        return true;
    }
    return clock_.now() - *last_publication_ >= publication_interval();
}

void ReplayPlaybackCoordinator::record_publication() {
    last_publication_ = clock_.now();
    ++metrics_.publication_count;
}

bool ReplayPlaybackCoordinator::publish(ReplayUnitExecutor& executor, bool force) {
    if (!executor.force_final_state(force)) {
        return false;
    }
    record_publication();
    return true;
}

void ReplayPlaybackCoordinator::record_slice(const ReplayUnitExecutor& executor, std::int64_t units,
                                             double duration_ms, bool interrupted) {
    metrics_.replay_units_executed += units;
    const std::string_view unit = executor.unit_name();
    if (unit == "tick") {
        metrics_.tick_units_executed += units;
    } else if (unit == "candle") {
        metrics_.candle_units_executed += units;
    }
    ++metrics_.slice_count;
    metrics_.slice_duration_total_ms += duration_ms;
    metrics_.maximum_slice_duration_ms = std::max(metrics_.maximum_slice_duration_ms, duration_ms);
    if (interrupted) {
        ++metrics_.interrupted_slices;
    }
    sample_memory();
}

void ReplayPlaybackCoordinator::sample_memory() noexcept {
    std::int64_t bytes = 0;
    try {
        bytes = memory_sampler_.sample_bytes();
    } catch (...) {
        bytes = 0;
    }
    metrics_.memory_usage_bytes = bytes;
    metrics_.peak_memory_usage_bytes = std::max(metrics_.peak_memory_usage_bytes, bytes);
}

void ReplayPlaybackCoordinator::open_segments(nanoseconds now) {
    wall_segment_start_ = now;
    cpu_segment_start_ = cpu_clock_.now();
}

void ReplayPlaybackCoordinator::close_segments(nanoseconds now) {
    if (wall_segment_start_) {
        metrics_.replay_wall_seconds += std::max(0.0, seconds_of(now - *wall_segment_start_));
        wall_segment_start_.reset();
    }
    if (cpu_segment_start_) {
        metrics_.replay_cpu_seconds += std::max(0.0, seconds_of(cpu_clock_.now() - *cpu_segment_start_));
        cpu_segment_start_.reset();
    }
}

void ReplayPlaybackCoordinator::reset_metrics() {
    metrics_ = ReplayPlaybackMetrics{};
    sample_memory();
    last_publication_.reset();
    if (running_) {
        open_segments(clock_.now());
    } else {
        wall_segment_start_.reset();
        cpu_segment_start_.reset();
    }
}

core::Json ReplayPlaybackCoordinator::snapshot() {
    const ReplayPlaybackMetrics& m = metrics_;
    const nanoseconds now = clock_.now();
    double wall = m.replay_wall_seconds;
    double cpu = m.replay_cpu_seconds;
    if (wall_segment_start_) {
        wall += std::max(0.0, seconds_of(now - *wall_segment_start_));
    }
    if (cpu_segment_start_) {
        cpu += std::max(0.0, seconds_of(cpu_clock_.now() - *cpu_segment_start_));
    }
    core::Json s = core::Json::object();
    s["replay_units_executed"] = m.replay_units_executed;
    s["tick_units_executed"] = m.tick_units_executed;
    s["candle_units_executed"] = m.candle_units_executed;
    s["slice_count"] = m.slice_count;
    s["slice_duration_total_ms"] = m.slice_duration_total_ms;
    s["replay_cpu_seconds"] = cpu;
    s["maximum_slice_duration_ms"] = m.maximum_slice_duration_ms;
    s["current_pacing_debt_units"] = m.current_pacing_debt_units;
    s["maximum_pacing_debt_units"] = m.maximum_pacing_debt_units;
    s["discarded_pacing_debt_units"] = m.discarded_pacing_debt_units;
    s["interrupted_slices"] = m.interrupted_slices;
    s["publication_count"] = m.publication_count;
    s["pause_count"] = m.pause_count;
    s["pause_latency_total_ms"] = m.pause_latency_total_ms;
    s["maximum_pause_latency_ms"] = m.maximum_pause_latency_ms;
    s["stop_count"] = m.stop_count;
    s["stop_latency_total_ms"] = m.stop_latency_total_ms;
    s["maximum_stop_latency_ms"] = m.maximum_stop_latency_ms;
    s["memory_usage_bytes"] = m.memory_usage_bytes;
    s["peak_memory_usage_bytes"] = m.peak_memory_usage_bytes;
    s["replay_wall_seconds"] = wall;
    const double slices = static_cast<double>(m.slice_count);
    s["average_replay_units_per_slice"] = m.slice_count > 0 ? static_cast<double>(m.replay_units_executed) / slices : 0.0;
    s["average_slice_duration_ms"] = m.slice_count > 0 ? m.slice_duration_total_ms / slices : 0.0;
    s["replay_units_per_second"] = wall > 0.0 ? static_cast<double>(m.replay_units_executed) / wall : 0.0;
    s["publication_frequency_hz"] = wall > 0.0 ? static_cast<double>(m.publication_count) / wall : 0.0;
    s["publication_interval_ms"] = publication_interval_ms();
    s["slice_budget_ms"] = slice_budget_ms();
    s["cpu_utilization_percent"] = wall > 0.0 ? cpu / wall * 100.0 : 0.0;
    s["average_pause_latency_ms"] =
        m.pause_count > 0 ? m.pause_latency_total_ms / static_cast<double>(m.pause_count) : 0.0;
    s["average_stop_latency_ms"] = m.stop_count > 0 ? m.stop_latency_total_ms / static_cast<double>(m.stop_count) : 0.0;
    s["generation"] = generation_;
    s["speed"] = numeric_speed_;
    s["target_replay_units_per_second"] = target_replay_units_per_second();
    if (is_max_capable()) {
        s["scheduler_mode"] = std::string(scheduler_mode());
        s["burst_budget_ms"] = burst_config_->burst_budget_ms;
        s["burst_maximum_units_per_burst"] = burst_config_->maximum_units_per_burst;
        s["burst_publication_count"] = burst_publication_count_;
        s["burst_fallback_count"] = burst_fallback_count_;
        if (max_selected_) {
            s["speed"] = std::string(MAX_REPLAY_SPEED);
            s["effective_speed"] = MAX_REPLAY_EFFECTIVE_SPEED;
            s["fallback_target_replay_units_per_second"] = target_replay_units_per_second();
        }
    }
    return s;
}

// ---- factory ----------------------------------------------------------------

std::unique_ptr<ReplayPlaybackCoordinator> create_replay_playback_coordinator(
    std::unique_ptr<ReplayTimer> timer, const storage::EnvironmentLookup& environment, ReplayPlaybackClocks clocks) {
    ReplayPlaybackCoordinatorOptions options;
    try {
        options.burst_config = ReplayBurstSchedulerConfig::from_environment(environment);
    } catch (const std::exception& error) {
        log()->warn("MAX-speed bursts unavailable, playback runs without MAX: {}", error.what());
        options = ReplayPlaybackCoordinatorOptions{};
    }
    return std::make_unique<ReplayPlaybackCoordinator>(std::move(timer), std::move(options), clocks);
}

}  // namespace tav::replay
