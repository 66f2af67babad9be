// trading/adapter/QuietEquityRange.hpp
//
// What a full listener of the trade engine adapter tells the tick replay:
// the equities, both ends included, within which it has no use for a
// floating valuation. The bounds are exact: an equity inside them, as the
// account computes it, is one the listener would do nothing with.
#pragma once

#include <limits>

namespace tav::trading {

struct QuietEquityRange {
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
};

}  // namespace tav::trading
