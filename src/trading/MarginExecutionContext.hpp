// trading/MarginExecutionContext.hpp
//
// Where a margin calculation runs. An offline replay may fall back to
// simulator defaults that a broker-integrated session may not.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class MarginExecutionContext {
    HISTORICAL_REPLAY,
    BROKER_INTEGRATED_SIMULATION,
    EXTERNAL_UNAVAILABLE,
    UNSPECIFIED,
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::MarginExecutionContext> {
    using C = trading::MarginExecutionContext;
    static constexpr std::string_view TYPE_NAME = "MarginExecutionContext";
    static constexpr std::array<std::pair<C, std::string_view>, 4> VALUES{{
        {C::HISTORICAL_REPLAY, "historical_replay"},
        {C::BROKER_INTEGRATED_SIMULATION, "broker_integrated_simulation"},
        {C::EXTERNAL_UNAVAILABLE, "external_unavailable"},
        {C::UNSPECIFIED, "unspecified"},
    }};
};

}  // namespace tav::core
