// trading/ChargeBreakdown.hpp
//
// The charges of one event under one charge profile. Every total is the exact
// sum of already rounded components; nothing is rounded again.
#pragma once

#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/ChargeComponent.hpp"

namespace tav::trading {

struct ChargeBreakdown {
    std::string charge_profile_id;
    std::string charge_profile_version;
    //! In computation order.
    std::vector<ChargeComponent> components;
    std::string currency;
    //! The profile's precision; informative, no rounding uses it.
    int precision = 2;
    //! Outside equality.
    core::Json calculation_metadata = core::Json::object();

    [[nodiscard]] core::Decimal grand_total() const;
    [[nodiscard]] core::Decimal commission_total() const;
    [[nodiscard]] core::Decimal brokerage_total() const;
    //! Every category but GST, STT, CTT and STAMP_DUTY.
    [[nodiscard]] core::Decimal pre_tax_total() const;

    //! Totals are written for readers; `from_dict` recomputes them.
    [[nodiscard]] core::Json to_dict() const;
    [[nodiscard]] static ChargeBreakdown from_dict(const core::Json& mapping);

    friend bool operator==(const ChargeBreakdown& a, const ChargeBreakdown& b);
};

}  // namespace tav::trading
