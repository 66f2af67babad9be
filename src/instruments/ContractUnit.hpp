// instruments/ContractUnit.hpp
//
// What one unit of position quantity of a contract stands for. The value
// texts are stored in contract forms and position records, so they never change.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::instruments {

enum class ContractUnit {
    BASE_UNITS,
    SHARES,
    CONTRACTS,
    TOKENS,
    COINS,
    INDEX_POINTS,
    ENERGY_BARRELS,
    OUNCES,
    LOTS,
    UNITS
};

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::ContractUnit> {
    using U = instruments::ContractUnit;
    static constexpr std::string_view TYPE_NAME = "ContractUnit";
    static constexpr std::array<std::pair<U, std::string_view>, 10> VALUES{{
        {U::BASE_UNITS, "base_units"},
        {U::SHARES, "shares"},
        {U::CONTRACTS, "contracts"},
        {U::TOKENS, "tokens"},
        {U::COINS, "coins"},
        {U::INDEX_POINTS, "index_points"},
        {U::ENERGY_BARRELS, "energy_barrels"},
        {U::OUNCES, "ounces"},
        {U::LOTS, "lots"},
        {U::UNITS, "units"},
    }};
};

}  // namespace tav::core
