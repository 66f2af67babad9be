// trading/MarginModelType.hpp
//
// How a margin profile computes margin. The value texts are persisted with
// every allocation and must never change.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class MarginModelType {
    NONE,
    FULL_NOTIONAL,
    LEVERAGE_BASED,
    PERCENTAGE_OF_NOTIONAL,
    FIXED_PER_UNIT,
    FIXED_PER_CONTRACT,
    PREMIUM_ONLY,
    EXTERNAL_RULESET,
    CUSTOM,
};

//! The types that fund part of the position (and so need a policy with
//! margin): leverage-based, percentage of notional and the two fixed types.
[[nodiscard]] constexpr bool is_leveraged(MarginModelType type) noexcept {
    return type == MarginModelType::LEVERAGE_BASED || type == MarginModelType::PERCENTAGE_OF_NOTIONAL ||
           type == MarginModelType::FIXED_PER_UNIT || type == MarginModelType::FIXED_PER_CONTRACT;
}

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::MarginModelType> {
    using M = trading::MarginModelType;
    static constexpr std::string_view TYPE_NAME = "MarginModelType";
    static constexpr std::array<std::pair<M, std::string_view>, 9> VALUES{{
        {M::NONE, "none"},
        {M::FULL_NOTIONAL, "full_notional"},
        {M::LEVERAGE_BASED, "leverage_based"},
        {M::PERCENTAGE_OF_NOTIONAL, "percentage_of_notional"},
        {M::FIXED_PER_UNIT, "fixed_per_unit"},
        {M::FIXED_PER_CONTRACT, "fixed_per_contract"},
        {M::PREMIUM_ONLY, "premium_only"},
        {M::EXTERNAL_RULESET, "external_ruleset"},
        {M::CUSTOM, "custom"},
    }};
};

}  // namespace tav::core
