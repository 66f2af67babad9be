// instruments/TradingPolicyCapability.hpp
//
// The trading behaviours a policy may grant. The value texts are persisted in
// capability lists of policies and trades.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "instruments/CapabilitySet.hpp"

namespace tav::instruments {

enum class TradingPolicyCapability {
    OVERNIGHT,
    SHORT_SELLING,
    HEDGING,
    NETTING,
    PENDING_ORDER,
    PARTIAL_CLOSE,
    TRAILING_STOP,
    MARKET_ORDER,
    LIMIT_ORDER,
    STOP_ORDER,
    MARGIN,
    LEVERAGE,
    EXPIRY,
    SETTLEMENT,
    FINANCING,
    TAXES,
    BROKERAGE,
    AUTO_SQUARE_OFF,
    AUCTION,
    FRACTIONAL_QUANTITY,
    NEGATIVE_QUANTITY,
};

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::TradingPolicyCapability> {
    using C = instruments::TradingPolicyCapability;
    static constexpr std::string_view TYPE_NAME = "TradingPolicyCapability";
    static constexpr std::array<std::pair<C, std::string_view>, 21> VALUES{{
        {C::OVERNIGHT, "overnight"},
        {C::SHORT_SELLING, "short_selling"},
        {C::HEDGING, "hedging"},
        {C::NETTING, "netting"},
        {C::PENDING_ORDER, "pending_order"},
        {C::PARTIAL_CLOSE, "partial_close"},
        {C::TRAILING_STOP, "trailing_stop"},
        {C::MARKET_ORDER, "market_order"},
        {C::LIMIT_ORDER, "limit_order"},
        {C::STOP_ORDER, "stop_order"},
        {C::MARGIN, "margin"},
        {C::LEVERAGE, "leverage"},
        {C::EXPIRY, "expiry"},
        {C::SETTLEMENT, "settlement"},
        {C::FINANCING, "financing"},
        {C::TAXES, "taxes"},
        {C::BROKERAGE, "brokerage"},
        {C::AUTO_SQUARE_OFF, "auto_square_off"},
        {C::AUCTION, "auction"},
        {C::FRACTIONAL_QUANTITY, "fractional_quantity"},
        {C::NEGATIVE_QUANTITY, "negative_quantity"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

//! The capability set of a trading policy; its metadata is ignored by equality.
using TradingPolicyCapabilities = CapabilitySet<TradingPolicyCapability>;

}  // namespace tav::instruments
