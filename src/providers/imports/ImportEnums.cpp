// providers/imports/ImportEnums.cpp
#include "providers/imports/ImportEnums.hpp"

namespace tav::providers::imports {

std::span<const ImportColumnRole> required_roles(ImportDataShape shape) noexcept {
    using R = ImportColumnRole;
    static constexpr std::array<R, 5> BARS{R::TIMESTAMP, R::OPEN, R::HIGH, R::LOW, R::CLOSE};
    static constexpr std::array<R, 3> BID_ASK{R::TIMESTAMP, R::BID, R::ASK};
    static constexpr std::array<R, 2> LAST{R::TIMESTAMP, R::LAST};
    switch (shape) {
        case ImportDataShape::OHLC:
        case ImportDataShape::OHLCV:
        case ImportDataShape::DAILY_BARS:
        case ImportDataShape::INTRADAY_BARS: return BARS;
        case ImportDataShape::TICK_BID_ASK: return BID_ASK;
        case ImportDataShape::TICK_LAST: return LAST;
        case ImportDataShape::MULTI_SYMBOL_OHLCV:
        case ImportDataShape::MULTI_SYMBOL_TICKS:
        case ImportDataShape::UNKNOWN: break;
    }
    return std::span<const R>(BARS).first(1);
}

}  // namespace tav::providers::imports
