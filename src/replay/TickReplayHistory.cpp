// replay/TickReplayHistory.cpp
#include "replay/TickReplayHistory.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "replay/candle_timeframes.hpp"

namespace tav::replay {

namespace {

std::int64_t epoch_ms(core::UtcTime time) noexcept { return floor_div(core::epoch_us(time), 1000); }

core::UtcTime from_ms(std::int64_t ms) noexcept { return core::from_epoch_us(ms * 1000); }

}  // namespace

int tick_context_bar_count(std::string_view timeframe, int default_count) {
    if (timeframe == "D1" || timeframe == "H4" || timeframe == "W1" || timeframe == "MN1") {
        return std::max(120, default_count);
    }
    if (timeframe == "H1") {
        return std::max(240, default_count);
    }
    return default_count;
}

int restored_tick_context_bar_count(const core::Json& state, std::string_view timeframe) {
    const int normal = tick_context_bar_count(timeframe);
    if (!state.is_object()) {
        return normal;
    }
    const auto found = state.find("replay_current_index");
    if (found == state.end()) {
        return normal;
    }
    std::int64_t saved = 0;
    if (found->is_number_integer()) {
        saved = found->get<std::int64_t>();
    } else if (found->is_number_float()) {
        const double value = found->get<double>();
        if (!std::isfinite(value) || std::floor(value) != value || std::fabs(value) > 1e15) {
            return normal;
        }
        saved = static_cast<std::int64_t>(value);
    } else {
        return normal;
    }
    const std::int64_t rebuilt = std::clamp<std::int64_t>(saved - 1, 0, 1'000'000'000);
    return static_cast<int>(std::max<std::int64_t>(normal, rebuilt));
}

core::UtcTime timeframe_bucket_start(core::UtcTime instant, std::string_view timeframe) {
    const TimeframeRule& rule = TIMEFRAME_RULES[require_timeframe(timeframe)];
    return from_ms(bucket_start_ms(rule, epoch_ms(instant)));
}

core::CandleSeries utc_grid_tick_history(const core::CandleSeries& source, std::string_view timeframe,
                                         core::UtcTime start, std::optional<int> context_bars) {
    const TimeframeRule& rule = TIMEFRAME_RULES[require_timeframe(timeframe)];
    const std::int64_t start_bucket = bucket_start_ms(rule, epoch_ms(start));
    const auto times = source.times();
    const auto opens = source.opens();
    const auto highs = source.highs();
    const auto lows = source.lows();
    const auto closes = source.closes();
    const auto volumes = source.volumes();
    const bool has_volume = source.has_volume();

    core::CandleSeries history;
    bool open = false;
    std::int64_t bucket = 0;
    core::CandleRow row;
    double volume = 0.0;
    const auto flush = [&] {
        if (open) {
            history.append(row.time, row.open, row.high, row.low, row.close, volume);
        }
    };
    for (std::size_t k = 0; k < times.size(); ++k) {
        const std::int64_t row_bucket = bucket_start_ms(rule, epoch_ms(times[k]));
        if (row_bucket >= start_bucket) {
            // Rows are in time order: nothing later can fall before the start bucket.
            break;
        }
        const double row_volume = has_volume && !std::isnan(volumes[k]) ? volumes[k] : 0.0;
        if (!open || row_bucket != bucket) {
            flush();
            open = true;
            bucket = row_bucket;
            row = core::CandleRow{from_ms(row_bucket), opens[k], highs[k], lows[k], closes[k], std::nullopt};
            volume = row_volume;
            continue;
        }
        row.high = std::max(row.high, highs[k]);
        row.low = std::min(row.low, lows[k]);
        row.close = closes[k];
        volume += row_volume;
    }
    flush();
    if (!history.has_volume()) {
        history.add_volume_column();
    }
    if (context_bars) {
        const auto keep = static_cast<std::size_t>(std::max(0, tick_context_bar_count(timeframe, *context_bars)));
        if (history.size() > keep) {
            return history.slice(history.size() - keep, history.size());
        }
    }
    return history;
}

std::vector<core::CandleRow> merge_tick_history_with_live(const core::CandleSeries& history,
                                                         std::span<const TickCandle> live,
                                                         core::UtcTime start_bucket) {
    std::vector<core::CandleRow> combined;
    combined.reserve(history.size() + live.size());
    for (std::size_t k = 0; k < history.size(); ++k) {
        combined.push_back(history.row(k));
    }
    for (const TickCandle& candle : live) {
        if (candle.timestamp < start_bucket) {
            continue;
        }
        std::optional<double> volume;
        if (!std::isnan(candle.volume)) {
            volume = candle.volume;
        }
        combined.push_back(core::CandleRow{candle.timestamp, candle.open, candle.high, candle.low, candle.close, volume});
    }
    // Keep the last row of every time, in its place.
    std::unordered_set<long long> seen;
    seen.reserve(combined.size());
    std::vector<core::CandleRow> kept;
    kept.reserve(combined.size());
    for (auto it = combined.rbegin(); it != combined.rend(); ++it) {
        if (seen.insert(core::epoch_us(it->time)).second) {
            kept.push_back(*it);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace tav::replay
