// ovt_engine/adapters/replay_candles.hpp
//
// Turns the replay engine's candle records into chart candles and applies the
// newest records to a chart so that each replay step makes exactly the
// mutations it needs: the forming candle is updated in place, and when a new
// candle starts, the candle that just completed first receives its final
// values and the new one is appended. Stateless; GUI thread only.
//
// Records are any type with the fields `timestamp`, `open`, `high`, `low`,
// `close` and, optionally, `volume` (a double, or an optional double whose
// absence reads as 0.0): the tick replay's builder records and the rows of a
// causal projection go in as they are, with no copy. `CandleRecord` is the
// shape for producers whose times are not yet canonical; record times pass
// on unchanged and the chart model makes them canonical when it stores them.
//
// A chart target offers candle_count(), latest_candle(), append_candle() and
// update_latest_candle(), and may offer append_replay_candle() and
// update_latest_replay_candle(), which are then preferred so a chart widget
// never requests a frame from here.
//
// The records are expected to be at most one candle longer than the chart
// (callers replace the whole series after a jump). When they run further
// ahead, the chart's latest candle is finalised from its own record and every
// missing candle is appended; when the records passed do not reach back to
// the chart's latest candle, nothing is changed and core::ValueError is
// thrown, since any update would give a completed bar another bar's values.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Errors.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "storage/TimeValue.hpp"

namespace tav::ovt_engine {

inline constexpr std::string_view REPLAY_OPERATION_APPEND = "append";
inline constexpr std::string_view REPLAY_OPERATION_UPDATE = "update";

//! A replay record whose time is not known to be canonical.
struct CandleRecord {
    storage::TimeValue timestamp;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;  //!< absent reads as 0.0
};

template <class R>
concept CandleRecordLike = requires(const R& record) {
    record.timestamp;
    { static_cast<double>(record.open) };
    { static_cast<double>(record.high) };
    { static_cast<double>(record.low) };
    { static_cast<double>(record.close) };
};

template <class C>
concept ReplayChartTarget = requires(C& chart, const RawCandle& candle) {
    { chart.candle_count() } -> std::convertible_to<std::size_t>;
    chart.latest_candle();
    chart.append_candle(candle);
    chart.update_latest_candle(candle);
};

namespace replay_candles_detail {

template <class R>
double record_volume(const R& record) {
    if constexpr (requires { record.volume.has_value(); }) {
        return record.volume.has_value() ? static_cast<double>(*record.volume) : 0.0;
    } else if constexpr (requires { static_cast<double>(record.volume); }) {
        return static_cast<double>(record.volume);
    } else {
        return 0.0;
    }
}

template <class C>
void append(C& chart, const RawCandle& candle) {
    if constexpr (requires { chart.append_replay_candle(candle); }) {
        chart.append_replay_candle(candle);
    } else {
        chart.append_candle(candle);
    }
}

template <class C>
void update(C& chart, const RawCandle& candle) {
    if constexpr (requires { chart.update_latest_replay_candle(candle); }) {
        chart.update_latest_replay_candle(candle);
    } else {
        chart.update_latest_candle(candle);
    }
}

template <class C>
std::int64_t latest_index(const C& chart) {
    const auto latest = chart.latest_candle();
    if (latest) {
        return latest->index;
    }
    return static_cast<std::int64_t>(chart.candle_count()) - 1;
}

}  // namespace replay_candles_detail

//! The chart candle of one record, with the given index; the time is passed on unchanged.
template <CandleRecordLike R>
[[nodiscard]] RawCandle candle_from_record(const R& record, std::int64_t index) {
    return RawCandle{index,
                     storage::TimeValue(record.timestamp),
                     static_cast<double>(record.open),
                     static_cast<double>(record.high),
                     static_cast<double>(record.low),
                     static_cast<double>(record.close),
                     replay_candles_detail::record_volume(record)};
}

//! One candle per record in order, indexed from 0.
template <CandleRecordLike R>
[[nodiscard]] std::vector<RawCandle> candles_from_records(std::span<const R> records) {
    std::vector<RawCandle> candles;
    candles.reserve(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        candles.push_back(candle_from_record(records[k], static_cast<std::int64_t>(k)));
    }
    return candles;
}

//! Appends every record in order, indexed from the chart's count.
template <ReplayChartTarget C, CandleRecordLike R>
void append_seed_candles(C& chart, std::span<const R> records) {
    for (const R& record : records) {
        chart.append_candle(candle_from_record(record, static_cast<std::int64_t>(chart.candle_count())));
    }
}

//! One chart mutation for one record: "append" when a new candle starts (or the chart is
//! empty), else "update" of the latest candle, which keeps its index.
template <ReplayChartTarget C, CandleRecordLike R>
std::string_view apply_progressive_candle_update(C& chart, const R& record, bool started_new_candle) {
    if (started_new_candle || chart.candle_count() == 0) {
        replay_candles_detail::append(chart, candle_from_record(record, static_cast<std::int64_t>(chart.candle_count())));
        return REPLAY_OPERATION_APPEND;
    }
    replay_candles_detail::update(chart, candle_from_record(record, replay_candles_detail::latest_index(chart)));
    return REPLAY_OPERATION_UPDATE;
}

//! Applies the newest of `records`, the tail of a series `total_record_count` long (all of
//! it when absent). With `operations` the texts of the mutations are appended to it; pass
//! none on the per-tick road, which then allocates nothing.
template <ReplayChartTarget C, CandleRecordLike R>
void apply_candle_records(C& chart, std::span<const R> records, std::vector<std::string>* operations,
                          std::optional<std::int64_t> total_record_count = std::nullopt) {
    if (records.empty()) {
        return;
    }
    const auto note = [&](std::string_view operation) {
        if (operations != nullptr) {
            operations->emplace_back(operation);
        }
    };
    const auto c = static_cast<std::int64_t>(chart.candle_count());
    const auto held = static_cast<std::int64_t>(records.size());
    const std::int64_t n = total_record_count ? std::max<std::int64_t>(0, *total_record_count) : held;
    if (c == 0) {
        note(apply_progressive_candle_update(chart, records.back(), true));
        return;
    }
    if (n <= c) {
        note(apply_progressive_candle_update(chart, records.back(), false));
        return;
    }
    // Series position p is records[held - (n - p)]; the chart's latest candle is position c - 1.
    const std::int64_t latest_slot = held - (n - (c - 1));
    if (latest_slot < 0) {
        throw core::ValueError("Candle records reach " + std::to_string(n) + " candles but the chart holds " +
                               std::to_string(c) + " and the records passed do not reach back to its latest candle.");
    }
    note(apply_progressive_candle_update(chart, records[static_cast<std::size_t>(latest_slot)], false));
    for (std::int64_t slot = latest_slot + 1; slot < held; ++slot) {
        note(apply_progressive_candle_update(chart, records[static_cast<std::size_t>(slot)], true));
    }
}

//! As apply_candle_records, answering the operation texts.
template <ReplayChartTarget C, CandleRecordLike R>
std::vector<std::string> apply_candle_records_to_chart_model(
    C& chart, std::span<const R> records, std::optional<std::int64_t> total_record_count = std::nullopt) {
    std::vector<std::string> operations;
    apply_candle_records(chart, records, &operations, total_record_count);
    return operations;
}

//! Every row of `frame` as a chart candle with index k, the time canonical UTC, and volume
//! 0.0 on every row of a table without a volume column. None or an empty table: no candles.
[[nodiscard]] std::vector<Candle> candles_from_dataframe(const core::CandleSeries* frame);

}  // namespace tav::ovt_engine
