// replay/TickReplayEngine.cpp
#include "replay/TickReplayEngine.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

#include "storage/TickStoreErrors.hpp"

namespace tav::replay {

namespace {

constexpr const char* ALL_BUILDERS_VARIABLE = "REPLAY_ALL_BUILDERS";

using Clock = std::chrono::steady_clock;

double elapsed_ms(Clock::time_point from, Clock::time_point to) noexcept {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

std::string_view replay_state_text(ReplayState state) noexcept {
    switch (state) {
        case ReplayState::STOPPED:
            return "STOPPED";
        case ReplayState::PLAYING:
            return "PLAYING";
        case ReplayState::PAUSED:
            return "PAUSED";
    }
    return "STOPPED";
}

bool replay_all_builders_enabled(const storage::EnvironmentLookup& environment) {
    const auto value = environment ? environment(ALL_BUILDERS_VARIABLE)
                                   : storage::process_environment()(ALL_BUILDERS_VARIABLE);
    if (!value) {
        return false;
    }
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(value->begin(), value->end(), blank);
    auto end = std::find_if_not(value->rbegin(), std::make_reverse_iterator(begin), blank).base();
    std::string text(begin, end);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == "1" || text == "on" || text == "yes" || text == "true";
}

TickReplayEngine::TickReplayEngine(TickReplayEngineOptions options)
    : builder_(options.candle_builder ? std::move(options.candle_builder)
                                      : std::make_shared<IncrementalCandleBuilder>()),
      activation_(options.builder_activation ? std::move(*options.builder_activation)
                                             : CandleBuilderActivationManager()),
      all_builders_live_(options.all_builders_live ? *options.all_builders_live
                                                   : replay_all_builders_enabled(options.environment)),
      chart_model_(options.chart_model),
      timeframe_(std::move(options.timeframe)) {
    (void)require_timeframe(timeframe_);
    if (all_builders_live_) {
        std::vector<std::string> every;
        for (const auto& rule : TIMEFRAME_RULES) {
            every.emplace_back(rule.code);
        }
        activation_.set_base_timeframes(every);
    }
    selected_ = &builder_->get_candles(timeframe_);
    configure_dispatch();
}

void TickReplayEngine::configure_dispatch() {
    if (all_builders_live_) {
        active_.clear();
        for (const auto& rule : TIMEFRAME_RULES) {
            active_.emplace_back(rule.code);
        }
    } else {
        active_ = activation_.active_timeframes(timeframe_);
    }
    descriptors_ = &builder_->prepare_timeframes(active_);
    active_slots_.clear();
    for (const auto& code : active_) {
        active_slots_.push_back(require_timeframe(code));
    }
}

ReplayCursor& TickReplayEngine::require_cursor() {
    if (!cursor_) {
        throw storage::TickStoreError("TickReplayEngine is not open.");
    }
    return *cursor_;
}

void TickReplayEngine::reset_progress() {
    builder_->reset();
    current_tick_.reset();
    current_candle_.reset();
    ticks_processed_ = 0;
    timings_ = {};
    first_index_.reset();
    all_processed_index_.reset();
    processed_index_.fill(std::nullopt);
    if (chart_model_ != nullptr) {
        chart_model_->clear();
    }
}

void TickReplayEngine::open(ReplayCursor cursor) {
    cursor_.emplace(std::move(cursor));
    reset_progress();
    state_ = ReplayState::STOPPED;
}

void TickReplayEngine::close() {
    cursor_.reset();
    reset_progress();
    state_ = ReplayState::STOPPED;
}

void TickReplayEngine::play() {
    (void)require_cursor();
    if (state_ == ReplayState::STOPPED || state_ == ReplayState::PAUSED) {
        state_ = ReplayState::PLAYING;
    }
}

void TickReplayEngine::pause() {
    (void)require_cursor();
    if (state_ == ReplayState::PLAYING) {
        state_ = ReplayState::PAUSED;
    }
}

void TickReplayEngine::stop() {
    reset_progress();
    if (cursor_) {
        cursor_->reset();
    }
    state_ = ReplayState::STOPPED;
}

void TickReplayEngine::record_processed(std::int64_t index) noexcept {
    if (!first_index_) {
        first_index_ = index;
    }
    if (all_builders_live_) {
        all_processed_index_ = index;
    } else {
        for (const std::size_t slot : active_slots_) {
            processed_index_[slot] = index;
        }
    }
}

void TickReplayEngine::chart_model_step(bool started) {
    if (!current_candle_) {
        return;
    }
    if (started) {
        chart_model_->append_candle(*current_candle_);
    } else {
        chart_model_->update_latest_candle(*current_candle_);
    }
}

storage::Tick TickReplayEngine::step() {
    ReplayCursor& cursor = require_cursor();
    if (profile_step_timings_) {
        return profiled_step();
    }
    storage::Tick tick = cursor.next_tick();
    const std::size_t before = selected_->size();
    builder_->process_tick_for_descriptors(tick, *descriptors_);
    const bool started = selected_->size() != before;
    record_processed(cursor.current_index());
    current_tick_ = tick;
    if (selected_->empty()) {
        current_candle_.reset();
    } else {
        current_candle_ = selected_->back();
    }
    ++ticks_processed_;
    if (chart_model_ != nullptr) {
        chart_model_step(started);
    }
    timings_.present = false;
    return tick;
}

storage::Tick TickReplayEngine::profiled_step() {
    ReplayCursor& cursor = *cursor_;
    const auto start = Clock::now();
    storage::Tick tick = cursor.next_tick();
    const auto after_cursor = Clock::now();
    const std::size_t before = selected_->size();
    builder_->process_tick_for_descriptors(tick, *descriptors_);
    const bool started = selected_->size() != before;
    record_processed(cursor.current_index());
    current_tick_ = tick;
    if (selected_->empty()) {
        current_candle_.reset();
    } else {
        current_candle_ = selected_->back();
    }
    ++ticks_processed_;
    const auto after_builder = Clock::now();
    if (chart_model_ != nullptr) {
        chart_model_step(started);
    }
    const auto end = Clock::now();
    timings_.present = true;
    timings_.total_ms = elapsed_ms(start, end);
    timings_.cursor_ms = elapsed_ms(start, after_cursor);
    timings_.builder_ms = elapsed_ms(after_cursor, after_builder);
    timings_.chart_model_ms = elapsed_ms(after_builder, end);
    return tick;
}

std::optional<RawTickRange> TickReplayEngine::peek_raw_before(std::int64_t timestamp_ms) {
    return require_cursor().peek_raw_before(timestamp_ms);
}

std::optional<RawBatchStep> TickReplayEngine::step_raw_batch_before(std::int64_t timestamp_ms) {
    ReplayCursor& cursor = require_cursor();
    if (chart_model_ != nullptr) {
        return std::nullopt;
    }
    const auto records = cursor.consume_raw_before(timestamp_ms);
    if (!records || records->empty()) {
        return std::nullopt;
    }
    builder_->process_raw_tick_batch(*records, *descriptors_);
    const auto count = static_cast<std::int64_t>(records->size());
    storage::Tick final_tick = cursor.current_tick();
    const std::int64_t final_index = cursor.current_index();
    if (!first_index_) {
        first_index_ = final_index - count + 1;
    }
    record_processed(final_index);
    current_tick_ = final_tick;
    if (selected_->empty()) {
        current_candle_.reset();
    } else {
        current_candle_ = selected_->back();
    }
    ticks_processed_ += count;
    timings_.present = false;
    return RawBatchStep{final_tick, count};
}

std::map<std::string, double> TickReplayEngine::last_step_timings_ms() const {
    if (!timings_.present) {
        return {};
    }
    return {{"total_ms", timings_.total_ms},
            {"cursor_ms", timings_.cursor_ms},
            {"builder_ms", timings_.builder_ms},
            {"chart_model_ms", timings_.chart_model_ms}};
}

void TickReplayEngine::set_timeframe(std::string_view timeframe) {
    (void)activation_.active_timeframes(timeframe);
    ensure_timeframe_current(timeframe);
    timeframe_ = std::string(timeframe);
    selected_ = &builder_->get_candles(timeframe_);
    if (current_tick_) {
        // The forming candle now belongs to the newly selected timeframe.
        if (selected_->empty()) {
            current_candle_.reset();
        } else {
            current_candle_ = selected_->back();
        }
    }
    if (!all_builders_live_) {
        configure_dispatch();
    }
}

void TickReplayEngine::ensure_timeframe_current(std::string_view timeframe) {
    (void)activation_.active_timeframes(timeframe);
    const std::size_t slot = require_timeframe(timeframe);
    if (!cursor_) {
        return;
    }
    const auto current = cursor_->statistics().current_tick_index;
    if (!current) {
        return;
    }
    if (all_builders_live_ && all_processed_index_ && *all_processed_index_ >= *current) {
        return;
    }
    const auto& own = processed_index_[slot];
    if (own && *own >= *current) {
        return;
    }
    std::int64_t start = 0;
    if (own) {
        start = *own + 1;
    } else if (first_index_) {
        start = *first_index_;
    } else {
        return;
    }
    const BuilderDescriptors& only = builder_->prepare_timeframes({timeframe});
    for (std::int64_t index = start; index <= *current; ++index) {
        const storage::Tick tick = cursor_->seek_tick(index);
        builder_->process_tick_for_descriptors(tick, only);
        processed_index_[slot] = index;
    }
    (void)cursor_->seek_tick(*current);
}

ReplayStatistics TickReplayEngine::statistics() const {
    ReplayStatistics result;
    result.state = state_;
    result.ticks_processed = ticks_processed_;
    if (!cursor_) {
        result.is_end = true;
        return result;
    }
    const CursorStatistics stats = cursor_->statistics();
    result.total_ticks = stats.total_ticks;
    result.current_tick_index = stats.current_tick_index;
    result.current_chunk_id = stats.current_chunk_id;
    result.current_chunk_tick_index = stats.current_chunk_tick_index;
    result.is_end = stats.is_end;
    result.candle_count = static_cast<std::int64_t>(selected_->size());
    return result;
}

}  // namespace tav::replay
