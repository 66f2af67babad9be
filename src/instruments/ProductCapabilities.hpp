// instruments/ProductCapabilities.hpp
//
// What a trading product may grant. The value texts are persisted in
// capability lists of products and trades.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "instruments/CapabilitySet.hpp"

namespace tav::instruments {

enum class TradingProductCapability {
    OVERNIGHT,
    LEVERAGE,
    MARGIN,
    PARTIAL_FILL,
    STOP_ORDER,
    LIMIT_ORDER,
    TRAILING_STOP,
    PENDING_ORDER,
    HEDGING,
    NETTING,
    FRACTIONAL_QUANTITY,
    AUCTION,
    FINANCING,
    TAXES,
    BROKERAGE,
    SETTLEMENT,
    EXPIRY,
};

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::TradingProductCapability> {
    using C = instruments::TradingProductCapability;
    static constexpr std::string_view TYPE_NAME = "TradingProductCapability";
    static constexpr std::array<std::pair<C, std::string_view>, 17> VALUES{{
        {C::OVERNIGHT, "overnight"},
        {C::LEVERAGE, "leverage"},
        {C::MARGIN, "margin"},
        {C::PARTIAL_FILL, "partial_fill"},
        {C::STOP_ORDER, "stop_order"},
        {C::LIMIT_ORDER, "limit_order"},
        {C::TRAILING_STOP, "trailing_stop"},
        {C::PENDING_ORDER, "pending_order"},
        {C::HEDGING, "hedging"},
        {C::NETTING, "netting"},
        {C::FRACTIONAL_QUANTITY, "fractional_quantity"},
        {C::AUCTION, "auction"},
        {C::FINANCING, "financing"},
        {C::TAXES, "taxes"},
        {C::BROKERAGE, "brokerage"},
        {C::SETTLEMENT, "settlement"},
        {C::EXPIRY, "expiry"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

//! The capability set of a trading product; its metadata is ignored by equality.
using ProductCapabilities = CapabilitySet<TradingProductCapability>;

}  // namespace tav::instruments
