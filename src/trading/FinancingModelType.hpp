// trading/FinancingModelType.hpp
//
// FinancingModelType: how overnight financing is computed. The value texts are persisted; reading one
// back is strict (exact, lower-case value text) through
// `core::parse_enum_strict<FinancingModelType>`.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class FinancingModelType {
    NONE,
    FIXED_PER_UNIT_PER_DAY,
    FIXED_PER_LOT_PER_DAY,
    PERCENTAGE_OF_NOTIONAL_PER_DAY,
    PERCENTAGE_OF_MARGIN_PER_DAY,
    POINT_BASED_SWAP,
    FUNDING_RATE,
    EXTERNAL_RULESET,
    CUSTOM,
};

}  // namespace tav::trading

template <>
struct tav::core::EnumText<tav::trading::FinancingModelType> {
    static constexpr std::string_view TYPE_NAME = "FinancingModelType";
    static constexpr std::array VALUES{
        std::pair{trading::FinancingModelType::NONE, std::string_view("none")},
        std::pair{trading::FinancingModelType::FIXED_PER_UNIT_PER_DAY, std::string_view("fixed_per_unit_per_day")},
        std::pair{trading::FinancingModelType::FIXED_PER_LOT_PER_DAY, std::string_view("fixed_per_lot_per_day")},
        std::pair{trading::FinancingModelType::PERCENTAGE_OF_NOTIONAL_PER_DAY, std::string_view("percentage_of_notional_per_day")},
        std::pair{trading::FinancingModelType::PERCENTAGE_OF_MARGIN_PER_DAY, std::string_view("percentage_of_margin_per_day")},
        std::pair{trading::FinancingModelType::POINT_BASED_SWAP, std::string_view("point_based_swap")},
        std::pair{trading::FinancingModelType::FUNDING_RATE, std::string_view("funding_rate")},
        std::pair{trading::FinancingModelType::EXTERNAL_RULESET, std::string_view("external_ruleset")},
        std::pair{trading::FinancingModelType::CUSTOM, std::string_view("custom")},
    };
};
