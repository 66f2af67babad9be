// ovt_engine/core/Candle.hpp
//
// One candle as the chart draws it. Inside a chart model the timestamp is a
// canonical UTC instant by construction, which is what lets the model take
// such a candle as it is, with no conversion and no second copy. Values that
// arrive from producers with other kinds of time (naive, offset, text, table
// timestamps) come in as `RawCandle` and are made canonical on entry.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::ovt_engine {

//! (open, high, low, close) of a candle; compared as a whole.
using PriceTuple = std::array<double, 4>;

struct Candle {
    //! The producer's ordinal; every producer numbers candles by 0-based series position.
    std::int64_t index = 0;
    //! Start of the candle's time bucket.
    core::UtcTime timestamp{};
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;

    //! A candle with equal open and close counts as bullish.
    [[nodiscard]] bool bullish() const noexcept { return close >= open; }
    [[nodiscard]] std::int64_t time_index() const noexcept { return index; }
    [[nodiscard]] PriceTuple prices() const noexcept { return {open, high, low, close}; }

    //! The timestamp shown in the replay zone as "%Y-%m-%d %H:%M"; the ISO text of the
    //! instant when the zone formatting cannot render it.
    [[nodiscard]] std::string timestamp_label(std::string_view replay_timezone = "UTC") const;

    //! All seven fields in order. Floating comparison, so a NaN volume (or price)
    //! never equals anything: an update carrying one always counts as a change.
    friend bool operator==(const Candle&, const Candle&) = default;
};

// The model keeps one of these per candle; its footprint is the model's.
static_assert(sizeof(Candle) <= 64, "a chart candle must stay within one cache line");

//! A candle as a producer hands it over, before its time is known to be canonical.
struct RawCandle {
    std::int64_t index = 0;
    storage::TimeValue timestamp;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    std::optional<double> volume;

    //! The chart candle with the given canonical time.
    [[nodiscard]] Candle with_timestamp(core::UtcTime canonical) const noexcept {
        return Candle{index, canonical, open, high, low, close, volume};
    }
};

}  // namespace tav::ovt_engine
