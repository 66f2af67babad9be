// replay/CandleAggregator.cpp
#include "replay/CandleAggregator.hpp"

#include <bit>
#include <chrono>
#include <cmath>

#include "core/Errors.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/volume_capability.hpp"

namespace tav::replay {

namespace {

std::int64_t ms_of(core::UtcTime time) noexcept {
    return std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
}

core::UtcTime instant_of_ms(std::int64_t ms) noexcept {
    return core::UtcTime{std::chrono::milliseconds{ms}};
}

// Four independent lanes keep the multiply chain from serialising the pass.
template <class T>
void mix_column(std::span<const T> column, std::uint64_t (&lanes)[4]) noexcept {
    constexpr std::uint64_t PRIME = 0x100000001b3ULL;
    const auto bits = [](const T& value) -> std::uint64_t {
        if constexpr (std::is_same_v<T, double>) {
            return std::bit_cast<std::uint64_t>(value);
        } else {
            return static_cast<std::uint64_t>(value.time_since_epoch().count());
        }
    };
    std::size_t i = 0;
    for (; i + 4 <= column.size(); i += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = (lanes[lane] ^ bits(column[i + static_cast<std::size_t>(lane)])) * PRIME;
        }
    }
    for (; i < column.size(); ++i) {
        lanes[0] = (lanes[0] ^ bits(column[i])) * PRIME;
    }
}

}  // namespace

std::uint64_t CandleAggregator::content_digest(const core::TickSeries& ticks) noexcept {
    std::uint64_t lanes[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL,
                              0xc2b2ae3d27d4eb4fULL};
    mix_column(ticks.times(), lanes);
    mix_column(ticks.mids(), lanes);
    mix_column(ticks.volumes(), lanes);
    std::uint64_t digest = ticks.has_volume() ? 1U : 0U;
    for (const std::uint64_t lane : lanes) {
        digest = (digest ^ lane) * 0x9e3779b97f4a7c15ULL;
        digest ^= digest >> 29;
    }
    return digest;
}

std::shared_ptr<const core::CandleSeries> CandleAggregator::empty_table() {
    auto table = std::make_shared<core::CandleSeries>();
    table->add_volume_column();
    return table;
}

const core::CandleSeries& CandleAggregator::build_candles(std::string_view timeframe) {
    const TimeframeRule& rule = TIMEFRAME_RULES[require_timeframe(timeframe)];
    timeframe_ = std::string(timeframe);
    const core::TickSeries& ticks = store_->dataframe();
    if (ticks.empty()) {
        current_ = empty_;
        return *current_;
    }
    const auto times = ticks.times();
    Key key{timeframe_, ticks.size(), times.front(), times.back(), content_digest(ticks)};
    if (const auto hit = cache_.find(key); hit != cache_.end()) {
        current_ = hit->second;
        return *current_;
    }

    const auto mids = ticks.mids();
    const auto volumes = ticks.volumes();
    auto table = std::make_shared<core::CandleSeries>();
    table->add_volume_column();
    std::int64_t bucket = 0;
    std::int64_t next_bucket = 0;
    bool open = false;
    double first = 0.0, high = 0.0, low = 0.0, last = 0.0, volume = 0.0;
    bool has_volume = false;
    const auto flush = [&] {
        table->append(instant_of_ms(bucket), first, high, low, last,
                      has_volume ? volume : core::MISSING_VALUE);
    };
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double price = mids[i];
        if (std::isnan(price)) {
            continue;
        }
        const std::int64_t t = ms_of(times[i]);
        if (!open || t < bucket || t >= next_bucket) {
            if (open) {
                flush();
            }
            bucket = bucket_start_ms(rule, t);
            next_bucket = following_bucket_ms(rule, bucket);
            open = true;
            first = high = low = last = price;
            volume = 0.0;
            has_volume = false;
        } else {
            high = price > high ? price : high;
            low = price < low ? price : low;
            last = price;
        }
        if (!volumes.empty() && !std::isnan(volumes[i])) {
            volume += volumes[i];
            has_volume = true;
        }
    }
    if (open) {
        flush();
    }
    storage::apply_volume_capability(*table, storage::dataframe_volume_capability(&ticks));
    current_ = table;
    cache_.emplace(std::move(key), std::move(table));
    return *current_;
}

Candle CandleAggregator::get_candle(std::int64_t index) const {
    if (index < 0 || index >= candle_count()) {
        throw core::IndexError("Candle index out of range: " + std::to_string(index));
    }
    const auto i = static_cast<std::size_t>(index);
    const core::CandleSeries& table = *current_;
    const auto volumes = table.volumes();
    return Candle{table.times()[i],  table.opens()[i],  table.highs()[i],
                  table.lows()[i],   table.closes()[i], volumes.empty() ? core::MISSING_VALUE : volumes[i]};
}

}  // namespace tav::replay
