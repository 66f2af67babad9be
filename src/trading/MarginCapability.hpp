// trading/MarginCapability.hpp
//
// What a margin profile declares about itself. Capabilities only describe a
// profile; no calculation tests them.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "instruments/CapabilitySet.hpp"

namespace tav::trading {

enum class MarginCapability {
    MARGIN,
    LEVERAGE,
    INITIAL_MARGIN,
    MAINTENANCE_MARGIN,
    INTRADAY_MARGIN,
    OVERNIGHT_MARGIN,
    EXTERNAL_RULES,
    PORTFOLIO_OFFSETS,
    HEDGED_MARGIN,
    CROSS_MARGIN,
    CURRENCY_CONVERSION,
    STOP_OUT,
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::MarginCapability> {
    using C = trading::MarginCapability;
    static constexpr std::string_view TYPE_NAME = "MarginCapability";
    static constexpr std::array<std::pair<C, std::string_view>, 12> VALUES{{
        {C::MARGIN, "margin"},
        {C::LEVERAGE, "leverage"},
        {C::INITIAL_MARGIN, "initial_margin"},
        {C::MAINTENANCE_MARGIN, "maintenance_margin"},
        {C::INTRADAY_MARGIN, "intraday_margin"},
        {C::OVERNIGHT_MARGIN, "overnight_margin"},
        {C::EXTERNAL_RULES, "external_rules"},
        {C::PORTFOLIO_OFFSETS, "portfolio_offsets"},
        {C::HEDGED_MARGIN, "hedged_margin"},
        {C::CROSS_MARGIN, "cross_margin"},
        {C::CURRENCY_CONVERSION, "currency_conversion"},
        {C::STOP_OUT, "stop_out"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

//! A set of margin capabilities plus free metadata that equality ignores;
//! building one from texts refuses a text that names no capability, asking
//! `supports` with such a text simply answers false.
using MarginCapabilities = instruments::CapabilitySet<MarginCapability>;

}  // namespace tav::trading
