// trading/ChargeBasis.hpp
//
// ChargeBasis: what a charge rule's amount is computed from. The last five are
// accepted in rules but cannot be computed. The value texts are persisted; reading one
// back is strict (exact, lower-case value text) through
// `core::parse_enum_strict<ChargeBasis>`.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class ChargeBasis {
    FIXED,
    PER_ORDER,
    PER_FILL,
    PER_UNIT,
    PER_SHARE,
    PER_CONTRACT,
    PER_LOT,
    PERCENTAGE_OF_TURNOVER,
    PERCENTAGE_OF_NOTIONAL,
    PERCENTAGE_OF_PREMIUM,
    PERCENTAGE_OF_BROKERAGE,
    PERCENTAGE_OF_COMPONENTS,
    DAILY_NOTIONAL_RATE,
    DAILY_MARGIN_RATE,
    POINT_BASED,
    EXTERNAL_RULESET,
    CUSTOM,
};

}  // namespace tav::trading

template <>
struct tav::core::EnumText<tav::trading::ChargeBasis> {
    static constexpr std::string_view TYPE_NAME = "ChargeBasis";
    static constexpr std::array VALUES{
        std::pair{trading::ChargeBasis::FIXED, std::string_view("fixed")},
        std::pair{trading::ChargeBasis::PER_ORDER, std::string_view("per_order")},
        std::pair{trading::ChargeBasis::PER_FILL, std::string_view("per_fill")},
        std::pair{trading::ChargeBasis::PER_UNIT, std::string_view("per_unit")},
        std::pair{trading::ChargeBasis::PER_SHARE, std::string_view("per_share")},
        std::pair{trading::ChargeBasis::PER_CONTRACT, std::string_view("per_contract")},
        std::pair{trading::ChargeBasis::PER_LOT, std::string_view("per_lot")},
        std::pair{trading::ChargeBasis::PERCENTAGE_OF_TURNOVER, std::string_view("percentage_of_turnover")},
        std::pair{trading::ChargeBasis::PERCENTAGE_OF_NOTIONAL, std::string_view("percentage_of_notional")},
        std::pair{trading::ChargeBasis::PERCENTAGE_OF_PREMIUM, std::string_view("percentage_of_premium")},
        std::pair{trading::ChargeBasis::PERCENTAGE_OF_BROKERAGE, std::string_view("percentage_of_brokerage")},
        std::pair{trading::ChargeBasis::PERCENTAGE_OF_COMPONENTS, std::string_view("percentage_of_components")},
        std::pair{trading::ChargeBasis::DAILY_NOTIONAL_RATE, std::string_view("daily_notional_rate")},
        std::pair{trading::ChargeBasis::DAILY_MARGIN_RATE, std::string_view("daily_margin_rate")},
        std::pair{trading::ChargeBasis::POINT_BASED, std::string_view("point_based")},
        std::pair{trading::ChargeBasis::EXTERNAL_RULESET, std::string_view("external_ruleset")},
        std::pair{trading::ChargeBasis::CUSTOM, std::string_view("custom")},
    };
};
