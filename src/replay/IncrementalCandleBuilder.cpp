// replay/IncrementalCandleBuilder.cpp
#include "replay/IncrementalCandleBuilder.hpp"

#include <algorithm>
#include <chrono>

#include "core/Errors.hpp"
#include "storage/volume_capability.hpp"

namespace tav::replay {

namespace {

core::UtcTime candle_builder_instant_of_ms(std::int64_t ms) noexcept {
    return core::UtcTime{std::chrono::milliseconds{ms}};
}

std::int64_t ms_of_instant(core::UtcTime instant) noexcept {
    return std::chrono::floor<std::chrono::milliseconds>(instant).time_since_epoch().count();
}

std::string cache_key(auto&& codes) {
    std::string key;
    for (const auto& code : codes) {
        key += code;
        key += ',';
    }
    return key;
}

}  // namespace

IncrementalCandleBuilder::IncrementalCandleBuilder(storage::VolumeCapability volume_capability)
    : volume_capability_(std::move(volume_capability)) {
    all_.reserve(TIMEFRAME_RULES.size());
    std::vector<std::string_view> codes;
    for (std::size_t i = 0; i < TIMEFRAME_RULES.size(); ++i) {
        const TimeframeRule& rule = TIMEFRAME_RULES[i];
        BuilderDescriptor& descriptor = descriptors_[i];
        descriptor.timeframe = rule.code;
        descriptor.interval_ms = rule.kind == BucketKind::FIXED ? std::optional<std::int64_t>(rule.interval_ms) : std::nullopt;
        descriptor.bucket_kind = rule.kind;
        descriptor.state = &states_[i];
        descriptor.rule = &rule;
        all_.push_back(&descriptor);
        codes.push_back(rule.code);
    }
    descriptor_cache_.emplace(cache_key(codes), all_);
}

void IncrementalCandleBuilder::reset() noexcept {
    for (BuilderState& state : states_) {
        state.candles.clear();
        state.has_bounds = false;
        state.last_bucket_ms = 0;
        state.next_bucket_ms = 0;
        state.late_ticks = 0;
    }
    last_tick_started_new_candle_ = false;
}

const BuilderDescriptors& IncrementalCandleBuilder::prepare_timeframes(std::span<const std::string> timeframes) {
    const std::string key = cache_key(timeframes);
    if (const auto hit = descriptor_cache_.find(key); hit != descriptor_cache_.end()) {
        return hit->second;
    }
    BuilderDescriptors prepared;
    prepared.reserve(timeframes.size());
    for (const auto& code : timeframes) {
        prepared.push_back(&descriptors_[require_timeframe(code)]);
    }
    return descriptor_cache_.emplace(key, std::move(prepared)).first->second;
}

const BuilderDescriptors& IncrementalCandleBuilder::prepare_timeframes(std::initializer_list<std::string_view> timeframes) {
    std::vector<std::string> codes(timeframes.begin(), timeframes.end());
    return prepare_timeframes(std::span<const std::string>(codes));
}

void IncrementalCandleBuilder::start_candle(const BuilderDescriptor& descriptor, std::int64_t bucket, double price,
                                            double volume) {
    BuilderState& state = *descriptor.state;
    state.has_bounds = true;
    state.last_bucket_ms = bucket;
    state.next_bucket_ms = following_bucket_ms(*descriptor.rule, bucket);
    state.candles.push_back(TickCandle{candle_builder_instant_of_ms(bucket), price, price, price, price, volume});
}

bool IncrementalCandleBuilder::process_raw_tick_batch(RawTickRange records,
                                                      std::span<const BuilderDescriptor* const> descriptors) {
    const std::size_t count = records.size();
    if (count == 0) {
        last_tick_started_new_candle_ = false;
        return false;
    }
    if (batch_times_ms_.size() < count) {
        batch_times_ms_.resize(count);
        batch_prices_.resize(count);
    }
    std::int64_t* times = batch_times_ms_.data();
    double* prices = batch_prices_.data();
    for (std::size_t i = 0; i < count; ++i) {
        times[i] = floor_div(records[i].timestamp_ns, 1'000'000);
        prices[i] = (records[i].bid + records[i].ask) * 0.5;
    }
    bool any_started = false;
    bool final_started = false;
    for (const BuilderDescriptor* descriptor : descriptors) {
        BuilderState& state = *descriptor->state;
        bool started = false;
        std::size_t i = 0;
        while (i < count) {
            const std::int64_t t = times[i];
            if (!(state.has_bounds && state.last_bucket_ms <= t && t < state.next_bucket_ms)) {
                started = fold(*descriptor, t, prices[i], records[i].volume);
                any_started |= started;
                ++i;
            }
            // The run of records inside the forming candle's bucket, folded at once.
            const std::int64_t low_bound = state.last_bucket_ms;
            const std::int64_t high_bound = state.next_bucket_ms;
            std::size_t j = i;
            if (j < count && times[j] >= low_bound && times[j] < high_bound) {
                double run_high = prices[j];
                double run_low = prices[j];
                double run_volume = 0.0;
                for (; j < count && times[j] >= low_bound && times[j] < high_bound; ++j) {
                    run_high = prices[j] > run_high ? prices[j] : run_high;
                    run_low = prices[j] < run_low ? prices[j] : run_low;
                    run_volume += records[j].volume;
                }
                TickCandle& candle = state.candles.back();
                candle.high = run_high > candle.high ? run_high : candle.high;
                candle.low = run_low < candle.low ? run_low : candle.low;
                candle.close = prices[j - 1];
                candle.volume += run_volume;
                started = false;
                i = j;
            }
        }
        final_started |= started;
    }
    last_tick_started_new_candle_ = final_started;
    return any_started;
}

const std::vector<TickCandle>& IncrementalCandleBuilder::get_candles(std::string_view timeframe) const {
    return states_[require_timeframe(timeframe)].candles;
}

std::size_t IncrementalCandleBuilder::candle_count(std::string_view timeframe) const {
    return get_candles(timeframe).size();
}

std::int64_t IncrementalCandleBuilder::late_ticks(std::string_view timeframe) const {
    return states_[require_timeframe(timeframe)].late_ticks;
}

const BuilderState& IncrementalCandleBuilder::state(std::string_view timeframe) const {
    return states_[require_timeframe(timeframe)];
}

void IncrementalCandleBuilder::set_bounds_from_last(const BuilderDescriptor& descriptor) {
    BuilderState& state = *descriptor.state;
    if (state.candles.empty()) {
        state.has_bounds = false;
        state.last_bucket_ms = 0;
        state.next_bucket_ms = 0;
        return;
    }
    const std::int64_t bucket = replay::bucket_start_ms(*descriptor.rule, ms_of_instant(state.candles.back().timestamp));
    state.has_bounds = true;
    state.last_bucket_ms = bucket;
    state.next_bucket_ms = following_bucket_ms(*descriptor.rule, bucket);
}

void IncrementalCandleBuilder::seed_candles(std::string_view timeframe, const core::CandleSeries& candles) {
    const std::size_t index = require_timeframe(timeframe);
    BuilderState& state = states_[index];
    const auto times = candles.times();
    const auto opens = candles.opens();
    const auto highs = candles.highs();
    const auto lows = candles.lows();
    const auto closes = candles.closes();
    const auto volumes = candles.volumes();
    state.candles.clear();
    state.candles.reserve(candles.size());
    for (std::size_t i = 0; i < candles.size(); ++i) {
        state.candles.push_back(TickCandle{times[i], opens[i], highs[i], lows[i], closes[i],
                                           volumes.empty() ? core::MISSING_VALUE : volumes[i]});
    }
    set_bounds_from_last(descriptors_[index]);
}

void IncrementalCandleBuilder::seed_candles(std::string_view timeframe, std::span<const core::CandleRow> candles) {
    const std::size_t index = require_timeframe(timeframe);
    BuilderState& state = states_[index];
    state.candles.clear();
    state.candles.reserve(candles.size());
    for (const core::CandleRow& row : candles) {
        state.candles.push_back(
            TickCandle{row.time, row.open, row.high, row.low, row.close, row.volume.value_or(core::MISSING_VALUE)});
    }
    set_bounds_from_last(descriptors_[index]);
}

void IncrementalCandleBuilder::seed_candles(std::string_view timeframe, std::nullopt_t) {
    seed_candles(timeframe, std::span<const core::CandleRow>{});
}

core::CandleSeries IncrementalCandleBuilder::to_dataframe(std::string_view timeframe, std::optional<std::int64_t> start,
                                                          std::optional<std::int64_t> end) const {
    const auto& candles = get_candles(timeframe);
    const auto size = static_cast<std::int64_t>(candles.size());
    const auto clamp = [size](std::optional<std::int64_t> value, std::int64_t fallback) {
        if (!value) {
            return fallback;
        }
        const std::int64_t resolved = *value < 0 ? *value + size : *value;
        return std::clamp<std::int64_t>(resolved, 0, size);
    };
    const std::int64_t begin = clamp(start, 0);
    const std::int64_t finish = std::max(begin, clamp(end, size));
    core::CandleSeries table;
    table.reserve(static_cast<std::size_t>(finish - begin));
    table.add_volume_column();
    for (std::int64_t i = begin; i < finish; ++i) {
        const TickCandle& candle = candles[static_cast<std::size_t>(i)];
        table.append(candle.timestamp, candle.open, candle.high, candle.low, candle.close, candle.volume);
    }
    storage::apply_volume_capability(table, volume_capability_);
    return table;
}

std::int64_t IncrementalCandleBuilder::bucket_start_ms(std::string_view timeframe, std::int64_t timestamp_ms) const {
    return replay::bucket_start_ms(TIMEFRAME_RULES[require_timeframe(timeframe)], timestamp_ms);
}

std::int64_t IncrementalCandleBuilder::next_bucket_start_ms(std::string_view timeframe, std::int64_t timestamp_ms) const {
    const TimeframeRule& rule = TIMEFRAME_RULES[require_timeframe(timeframe)];
    return following_bucket_ms(rule, replay::bucket_start_ms(rule, timestamp_ms));
}

}  // namespace tav::replay
