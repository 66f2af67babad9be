// replay/TickReplayEngine.hpp
//
// The unit of tick replay: one step takes the next tick from the replay
// cursor, folds it into the builders of the fed timeframes and remembers the
// current tick and the forming candle of the selected timeframe. A second road
// commits a whole raw range up to a time boundary in one call (next-bar
// navigation). The engine neither paces nor publishes; the playback
// coordinator and the tick operations call step().
//
// With every builder live (the system's choice) each timeframe is fed every
// tick and a timeframe switch costs nothing; otherwise only the active
// timeframes are fed and a newly selected one is caught up from the cursor.
//
// step() is the per-tick hot path: no clock reads unless step profiling is
// on, no validation, the prepared descriptors chosen once per active set, the
// selected list held by reference, no allocation.
//
// GUI thread only; no locks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/CandleBuilderActivationManager.hpp"
#include "replay/IncrementalCandleBuilder.hpp"
#include "replay/ReplayCursor.hpp"
#include "replay/TickCandle.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/Tick.hpp"

namespace tav::replay {

enum class ReplayState { STOPPED, PLAYING, PAUSED };

//! "STOPPED", "PLAYING", "PAUSED".
[[nodiscard]] std::string_view replay_state_text(ReplayState state) noexcept;

struct ReplayStatistics {
    ReplayState state = ReplayState::STOPPED;
    std::int64_t ticks_processed = 0;
    std::int64_t total_ticks = 0;
    std::optional<std::int64_t> current_tick_index;
    std::optional<std::int64_t> current_chunk_id;
    std::optional<std::int64_t> current_chunk_tick_index;
    //! Candles of the selected timeframe.
    std::int64_t candle_count = 0;
    bool is_end = false;

    friend bool operator==(const ReplayStatistics&, const ReplayStatistics&) = default;
};

//! A chart the engine keeps in step itself, tick by tick. The system builds
//! its engine without one (the chart is updated from the builder's lists).
class TickReplayChartModel {
public:
    virtual ~TickReplayChartModel() = default;
    virtual void append_candle(const TickCandle& candle) = 0;
    virtual void update_latest_candle(const TickCandle& candle) = 0;
    virtual void clear() = 0;

protected:
    TickReplayChartModel() = default;
    TickReplayChartModel(const TickReplayChartModel&) = default;
    TickReplayChartModel& operator=(const TickReplayChartModel&) = default;
};

//! REPLAY_ALL_BUILDERS stripped of blanks and lower-cased is "1", "on", "yes"
//! or "true". An empty lookup reads the process environment.
[[nodiscard]] bool replay_all_builders_enabled(const storage::EnvironmentLookup& environment = {});

struct TickReplayEngineOptions {
    //! A new builder when null.
    std::shared_ptr<IncrementalCandleBuilder> candle_builder;
    //! Not owned; must outlive the engine.
    TickReplayChartModel* chart_model = nullptr;
    std::string timeframe = "M1";
    //! A manager over the builder's timeframe table when absent.
    std::optional<CandleBuilderActivationManager> builder_activation;
    //! Absent: replay_all_builders_enabled(environment).
    std::optional<bool> all_builders_live;
    storage::EnvironmentLookup environment;
};

//! What a committed raw range ends on.
struct RawBatchStep {
    storage::Tick final_tick;
    std::int64_t count = 0;
};

class TickReplayEngine {
public:
    //! ValueError "Unsupported candle timeframe: {code}" for an unknown timeframe.
    explicit TickReplayEngine(TickReplayEngineOptions options = {});
    TickReplayEngine(const TickReplayEngine&) = delete;
    TickReplayEngine& operator=(const TickReplayEngine&) = delete;

    //! Takes the cursor, resets the progress, "STOPPED".
    void open(ReplayCursor cursor);
    //! Drops the cursor, resets the progress, "STOPPED".
    void close();
    //! "STOPPED" or "PAUSED" becomes "PLAYING". TickStoreError "TickReplayEngine is not open." without a cursor.
    void play();
    //! "PLAYING" becomes "PAUSED"; needs an open engine.
    void pause();
    //! Resets the progress and the cursor (unpositioned); needs no cursor.
    void stop();

    //! Steps one tick; EndOfStream from the cursor leaves the engine unchanged.
    storage::Tick step();
    //! The cursor's raw peek, without moving; absent for a store without raw ranges.
    [[nodiscard]] std::optional<RawTickRange> peek_raw_before(std::int64_t timestamp_ms);
    //! Commits the raw range before the boundary; absent (nothing consumed)
    //! with a chart model, for a store without raw ranges, or an empty range.
    std::optional<RawBatchStep> step_raw_batch_before(std::int64_t timestamp_ms);

    [[nodiscard]] const std::optional<storage::Tick>& current_tick() const noexcept { return current_tick_; }
    [[nodiscard]] const std::optional<TickCandle>& current_candle() const noexcept { return current_candle_; }
    [[nodiscard]] ReplayState state() const noexcept { return state_; }
    //! "total_ms", "cursor_ms", "builder_ms", "chart_model_ms" of the last
    //! profiled step; empty when the last step was not profiled.
    [[nodiscard]] std::map<std::string, double> last_step_timings_ms() const;

    [[nodiscard]] const std::string& timeframe() const noexcept { return timeframe_; }
    //! Validates first (nothing changes on failure), catches the timeframe up, selects it.
    void set_timeframe(std::string_view timeframe);
    //! Replays the ticks a timeframe missed while it was not fed, then puts the cursor back.
    void ensure_timeframe_current(std::string_view timeframe);

    [[nodiscard]] ReplayStatistics statistics() const;

    [[nodiscard]] bool profile_step_timings() const noexcept { return profile_step_timings_; }
    void set_profile_step_timings(bool on) noexcept { profile_step_timings_ = on; }

    [[nodiscard]] bool is_open() const noexcept { return cursor_.has_value(); }
    [[nodiscard]] ReplayCursor* cursor() noexcept { return cursor_ ? &*cursor_ : nullptr; }
    [[nodiscard]] IncrementalCandleBuilder& candle_builder() noexcept { return *builder_; }
    [[nodiscard]] CandleBuilderActivationManager& builder_activation() noexcept { return activation_; }
    [[nodiscard]] bool all_builders_live() const noexcept { return all_builders_live_; }
    [[nodiscard]] bool chart_model_active() const noexcept { return chart_model_ != nullptr; }
    [[nodiscard]] const std::vector<std::string>& active_builder_timeframes() const noexcept { return active_; }
    [[nodiscard]] std::int64_t ticks_processed() const noexcept { return ticks_processed_; }
    [[nodiscard]] std::optional<std::int64_t> first_processed_tick_index() const noexcept { return first_index_; }

private:
    struct StepTimings {
        bool present = false;
        double total_ms = 0.0;
        double cursor_ms = 0.0;
        double builder_ms = 0.0;
        double chart_model_ms = 0.0;
    };

    ReplayCursor& require_cursor();
    void configure_dispatch();
    void record_processed(std::int64_t index) noexcept;
    void chart_model_step(bool started);
    storage::Tick profiled_step();
    void reset_progress();

    std::shared_ptr<IncrementalCandleBuilder> builder_;
    CandleBuilderActivationManager activation_;
    bool all_builders_live_ = false;
    TickReplayChartModel* chart_model_ = nullptr;
    bool profile_step_timings_ = false;
    std::string timeframe_;
    std::optional<ReplayCursor> cursor_;
    ReplayState state_ = ReplayState::STOPPED;
    std::optional<storage::Tick> current_tick_;
    std::optional<TickCandle> current_candle_;
    std::int64_t ticks_processed_ = 0;
    StepTimings timings_;
    std::optional<std::int64_t> first_index_;
    std::array<std::optional<std::int64_t>, TIMEFRAME_RULES.size()> processed_index_;
    std::optional<std::int64_t> all_processed_index_;
    std::vector<std::string> active_;
    std::vector<std::size_t> active_slots_;
    const BuilderDescriptors* descriptors_ = nullptr;
    const std::vector<TickCandle>* selected_ = nullptr;
};

}  // namespace tav::replay
