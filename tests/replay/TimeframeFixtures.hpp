// replay/TimeframeFixtures.hpp
//
// Test support for candle replay timeframes: one-minute candle tables at
// readable UTC times, market contexts in a chosen zone and calendar, and a
// plain reference aggregation that asks the bucket of every row.
#pragma once

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "instruments/MarketCalendar.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "replay/TimeframeBucketRule.hpp"
#include "storage/volume_capability.hpp"

namespace tav::replay::testing {

inline core::UtcTime utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return core::UtcTime{date.time_since_epoch()} + hours{hour} + minutes{minute};
}

inline instruments::Date local_date(int year, unsigned month, unsigned day) {
    return instruments::Date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
}

inline std::shared_ptr<const instruments::ReplayInstrumentContext> make_context(
    std::string_view zone, std::optional<instruments::MarketCalendar> calendar = std::nullopt) {
    instruments::ReplayInstrumentContextFields fields;
    fields.instrument_id = "TEST";
    fields.display_symbol = "TEST";
    fields.timezone_name = std::string(zone);
    if (calendar) {
        fields.calendar = *calendar;
    }
    return std::make_shared<const instruments::ReplayInstrumentContext>(std::move(fields));
}

//! Marks the series' volume as real exchange volume.
inline void declare_volume(core::CandleSeries& series) {
    storage::apply_volume_capability(
        series, storage::VolumeCapability(storage::VolumeSemantics::REAL_EXCHANGE_VOLUME, std::string("volume"),
                                          storage::VolumeQuality::VERIFIED));
}

//! One-minute rows at the given instants with deterministic, varied prices.
inline core::CandleSeries minute_rows(const std::vector<core::UtcTime>& times, bool with_volume = true) {
    core::CandleSeries series;
    series.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double base = 100.0 + std::sin(static_cast<double>(i) * 0.37) * 5.0 + static_cast<double>(i % 13) * 0.1;
        const double spread = 0.2 + static_cast<double>(i % 7) * 0.05;
        std::optional<double> volume;
        if (with_volume) {
            volume = (i % 11 == 5) ? core::MISSING_VALUE : static_cast<double>(10 + i % 17);
        }
        series.append(times[i], base, base + spread, base - spread, base + spread / 3.0, volume);
    }
    if (with_volume) {
        declare_volume(series);
    }
    return series;
}

//! Every minute of [from, to).
inline std::vector<core::UtcTime> every_minute(core::UtcTime from, core::UtcTime to) {
    std::vector<core::UtcTime> times;
    for (core::UtcTime t = from; t < to; t += std::chrono::minutes{1}) {
        times.push_back(t);
    }
    return times;
}

struct ReferenceCandle {
    core::UtcTime time;
    double open, high, low, close, volume;
};

//! Candles of the first `rows` rows, each row's bucket asked afresh: the
//! label of a candle is its first row's, missing prices are skipped and a
//! candle left without a price is dropped.
inline std::vector<ReferenceCandle> reference_candles(const core::CandleSeries& source, std::size_t rows,
                                                      const TimeframeBucketRule& rule, bool volume_used) {
    std::vector<ReferenceCandle> out;
    std::optional<TimeframeBucket> current;
    ReferenceCandle candle{};
    const auto nan = core::MISSING_VALUE;
    const auto flush = [&] {
        if (current && !std::isnan(candle.open) && !std::isnan(candle.high) && !std::isnan(candle.low) &&
            !std::isnan(candle.close)) {
            out.push_back(candle);
        }
    };
    for (std::size_t p = 0; p < rows; ++p) {
        const auto bucket = rule.bucket_of(source.times()[p]);
        if (!current || bucket.begin != current->begin) {
            flush();
            current = bucket;
            candle = {bucket.start, nan, nan, nan, nan, nan};
        }
        const auto row = source.row(p);
        if (std::isnan(candle.open)) candle.open = row.open;
        if (!std::isnan(row.high)) candle.high = std::isnan(candle.high) ? row.high : std::max(candle.high, row.high);
        if (!std::isnan(row.low)) candle.low = std::isnan(candle.low) ? row.low : std::min(candle.low, row.low);
        if (!std::isnan(row.close)) candle.close = row.close;
        if (volume_used && row.volume) candle.volume = std::isnan(candle.volume) ? *row.volume : candle.volume + *row.volume;
    }
    flush();
    return out;
}

}  // namespace tav::replay::testing
