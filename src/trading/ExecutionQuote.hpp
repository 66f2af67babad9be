// trading/ExecutionQuote.hpp
#pragma once

#include <optional>
#include <string_view>

namespace tav::trading {

inline constexpr std::string_view BUY = "BUY";
inline constexpr std::string_view SELL = "SELL";

//! The bid and ask an order fills against.
struct ExecutionQuote {
    double bid = 0.0;
    double ask = 0.0;
    bool operator==(const ExecutionQuote&) const = default;
};

//! The prices of a market snapshot that execution reads. A candle snapshot
//! has its close as last and no bid or ask; a tick snapshot has bid, ask and
//! a last (the given one, or the mid of bid and ask).
struct SnapshotPrices {
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> last;
    std::optional<double> close;
};

}  // namespace tav::trading
