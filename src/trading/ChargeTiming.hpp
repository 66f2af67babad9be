// trading/ChargeTiming.hpp
//
// ChargeTiming: when a charge rule applies. The system raises ON_POSITION_OPEN,
// ON_POSITION_CLOSE and ON_PARTIAL_CLOSE (commission) and DAILY_ACCRUAL (swap). The value texts are persisted; reading one
// back is strict (exact, lower-case value text) through
// `core::parse_enum_strict<ChargeTiming>`.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class ChargeTiming {
    ON_ORDER_SUBMISSION,
    ON_ORDER_FILL,
    ON_POSITION_OPEN,
    ON_POSITION_CLOSE,
    ON_BUY,
    ON_SELL,
    ON_BOTH_SIDES,
    ON_PARTIAL_CLOSE,
    ON_FULL_CLOSE,
    END_OF_SESSION,
    END_OF_TRADING_DATE,
    DAILY_ACCRUAL,
    PERIODIC_ACCRUAL,
    ON_SETTLEMENT,
    MANUAL,
    EXTERNAL,
};

}  // namespace tav::trading

template <>
struct tav::core::EnumText<tav::trading::ChargeTiming> {
    static constexpr std::string_view TYPE_NAME = "ChargeTiming";
    static constexpr std::array VALUES{
        std::pair{trading::ChargeTiming::ON_ORDER_SUBMISSION, std::string_view("on_order_submission")},
        std::pair{trading::ChargeTiming::ON_ORDER_FILL, std::string_view("on_order_fill")},
        std::pair{trading::ChargeTiming::ON_POSITION_OPEN, std::string_view("on_position_open")},
        std::pair{trading::ChargeTiming::ON_POSITION_CLOSE, std::string_view("on_position_close")},
        std::pair{trading::ChargeTiming::ON_BUY, std::string_view("on_buy")},
        std::pair{trading::ChargeTiming::ON_SELL, std::string_view("on_sell")},
        std::pair{trading::ChargeTiming::ON_BOTH_SIDES, std::string_view("on_both_sides")},
        std::pair{trading::ChargeTiming::ON_PARTIAL_CLOSE, std::string_view("on_partial_close")},
        std::pair{trading::ChargeTiming::ON_FULL_CLOSE, std::string_view("on_full_close")},
        std::pair{trading::ChargeTiming::END_OF_SESSION, std::string_view("end_of_session")},
        std::pair{trading::ChargeTiming::END_OF_TRADING_DATE, std::string_view("end_of_trading_date")},
        std::pair{trading::ChargeTiming::DAILY_ACCRUAL, std::string_view("daily_accrual")},
        std::pair{trading::ChargeTiming::PERIODIC_ACCRUAL, std::string_view("periodic_accrual")},
        std::pair{trading::ChargeTiming::ON_SETTLEMENT, std::string_view("on_settlement")},
        std::pair{trading::ChargeTiming::MANUAL, std::string_view("manual")},
        std::pair{trading::ChargeTiming::EXTERNAL, std::string_view("external")},
    };
};
