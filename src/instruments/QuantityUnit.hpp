// instruments/QuantityUnit.hpp
//
// What one unit of a position quantity counts. The value texts are persisted
// (instrument forms, position records, saved simulations), so they never change.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::instruments {

//! No rule of the system produces `TOKEN`; it is accepted where a unit is read.
enum class QuantityUnit { LOT, SHARE, CONTRACT, COIN, TOKEN, UNIT };

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::QuantityUnit> {
    static constexpr std::string_view TYPE_NAME = "QuantityUnit";
    static constexpr std::array<std::pair<instruments::QuantityUnit, std::string_view>, 6> VALUES{{
        {instruments::QuantityUnit::LOT, "lot"},
        {instruments::QuantityUnit::SHARE, "share"},
        {instruments::QuantityUnit::CONTRACT, "contract"},
        {instruments::QuantityUnit::COIN, "coin"},
        {instruments::QuantityUnit::TOKEN, "token"},
        {instruments::QuantityUnit::UNIT, "unit"},
    }};
};

}  // namespace tav::core
