// providers/imports/AcquisitionDataType.hpp
//
// The kind of data an acquisition or an import produces: "tick" or "candle".
// The acquisition pipeline owns this vocabulary; until its own type lands the
// import engine keeps this minimal one, with the same texts, so that moving to
// the pipeline's type later changes no stored or exchanged value.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::providers::imports {

enum class AcquisitionDataType { TICK, CANDLE };

}  // namespace tav::providers::imports

namespace tav::core {

template <>
struct EnumText<providers::imports::AcquisitionDataType> {
    using E = providers::imports::AcquisitionDataType;
    static constexpr std::string_view TYPE_NAME = "AcquisitionDataType";
    static constexpr std::array<std::pair<E, std::string_view>, 2> VALUES{{
        {E::TICK, "tick"},
        {E::CANDLE, "candle"},
    }};
};

}  // namespace tav::core
