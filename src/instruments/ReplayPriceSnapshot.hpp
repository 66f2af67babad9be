// instruments/ReplayPriceSnapshot.hpp
//
// One price observation of a replay that needs nothing but a universal
// dataset and its replay instrument context: a quote, a trade or a bar,
// stamped in UTC, with the session segment it fell in. Prices the record did
// not give stay empty; nothing is invented beyond the derived `last`.
#pragma once

#include <optional>
#include <string>

#include "core/UtcTime.hpp"
#include "instruments/ReplayDataCapabilities.hpp"

namespace tav::instruments {

//! The label of a snapshot that falls in no segment that allows replay events.
inline constexpr std::string_view OUT_OF_SESSION_LABEL = "out_of_session";
//! The label of a bar whose snapshots came from segments with different labels.
inline constexpr std::string_view MIXED_SESSION_LABEL = "mixed";

struct ReplayPriceSnapshot {
    ReplayDataMode mode = ReplayDataMode::OHLCV_BAR;
    core::UtcTime timestamp{};
    std::optional<double> open;
    std::optional<double> high;
    std::optional<double> low;
    std::optional<double> close;
    std::optional<double> bid;
    std::optional<double> ask;
    //! The mean of bid and ask for quotes, the trade price for trades, the close for bars.
    std::optional<double> last;
    std::optional<double> volume;
    std::string source_timeframe;
    bool out_of_session = false;
    std::string session_label;

    bool operator==(const ReplayPriceSnapshot&) const = default;
};

}  // namespace tav::instruments
