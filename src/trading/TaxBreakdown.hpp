// trading/TaxBreakdown.hpp
//
// The taxes of one event under one tax profile, with the basis each tax rule
// was computed from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/ChargeComponent.hpp"

namespace tav::trading {

struct TaxBreakdown {
    std::string tax_profile_id;
    std::string tax_profile_version;
    std::vector<ChargeComponent> components;
    //! Rule id to its basis, in first-seen order (a later rule of one id replaces the basis).
    std::vector<std::pair<std::string, core::Decimal>> taxable_bases;
    std::string currency;
    int precision = 2;

    [[nodiscard]] core::Decimal total_tax() const;

    [[nodiscard]] core::Json to_dict() const;
    [[nodiscard]] static TaxBreakdown from_dict(const core::Json& mapping);

    friend bool operator==(const TaxBreakdown& a, const TaxBreakdown& b) = default;
};

}  // namespace tav::trading
