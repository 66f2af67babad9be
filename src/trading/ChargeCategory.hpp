// trading/ChargeCategory.hpp
//
// ChargeCategory: what a charge is; only BROKERAGE and COMMISSION (the brokerage
// and commission totals) and STT, CTT, GST and STAMP_DUTY (left out of the
// pre-tax total) change a computation. The value texts are persisted; reading one
// back is strict (exact, lower-case value text) through
// `core::parse_enum_strict<ChargeCategory>`.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class ChargeCategory {
    BROKERAGE,
    COMMISSION,
    EXCHANGE_TRANSACTION,
    CLEARING,
    REGULATORY,
    SEBI_TURNOVER,
    STT,
    CTT,
    GST,
    STAMP_DUTY,
    DP_CHARGE,
    PLATFORM_FEE,
    DATA_FEE,
    FUNDING_FEE,
    BORROW_FEE,
    SWAP,
    FINANCING_INTEREST,
    OTHER,
};

}  // namespace tav::trading

template <>
struct tav::core::EnumText<tav::trading::ChargeCategory> {
    static constexpr std::string_view TYPE_NAME = "ChargeCategory";
    static constexpr std::array VALUES{
        std::pair{trading::ChargeCategory::BROKERAGE, std::string_view("brokerage")},
        std::pair{trading::ChargeCategory::COMMISSION, std::string_view("commission")},
        std::pair{trading::ChargeCategory::EXCHANGE_TRANSACTION, std::string_view("exchange_transaction")},
        std::pair{trading::ChargeCategory::CLEARING, std::string_view("clearing")},
        std::pair{trading::ChargeCategory::REGULATORY, std::string_view("regulatory")},
        std::pair{trading::ChargeCategory::SEBI_TURNOVER, std::string_view("sebi_turnover")},
        std::pair{trading::ChargeCategory::STT, std::string_view("stt")},
        std::pair{trading::ChargeCategory::CTT, std::string_view("ctt")},
        std::pair{trading::ChargeCategory::GST, std::string_view("gst")},
        std::pair{trading::ChargeCategory::STAMP_DUTY, std::string_view("stamp_duty")},
        std::pair{trading::ChargeCategory::DP_CHARGE, std::string_view("dp_charge")},
        std::pair{trading::ChargeCategory::PLATFORM_FEE, std::string_view("platform_fee")},
        std::pair{trading::ChargeCategory::DATA_FEE, std::string_view("data_fee")},
        std::pair{trading::ChargeCategory::FUNDING_FEE, std::string_view("funding_fee")},
        std::pair{trading::ChargeCategory::BORROW_FEE, std::string_view("borrow_fee")},
        std::pair{trading::ChargeCategory::SWAP, std::string_view("swap")},
        std::pair{trading::ChargeCategory::FINANCING_INTEREST, std::string_view("financing_interest")},
        std::pair{trading::ChargeCategory::OTHER, std::string_view("other")},
    };
};
