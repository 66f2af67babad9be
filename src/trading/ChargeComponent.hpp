// trading/ChargeComponent.hpp
//
// One computed charge or tax: the rounded amount with the rule, basis and
// rate it came from. Amounts are never negative (charges and taxes are costs;
// credits exist only as financing accruals).
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/ChargeBasis.hpp"
#include "trading/ChargeCategory.hpp"
#include "trading/ChargeTiming.hpp"

namespace tav::trading {

struct ChargeComponent {
    std::string component_id;
    std::string rule_id;
    ChargeCategory category = ChargeCategory::OTHER;
    std::string description;
    ChargeBasis basis = ChargeBasis::FIXED;
    //! The event that was charged, not the rule's timing.
    ChargeTiming timing = ChargeTiming::MANUAL;
    core::Decimal authoritative_amount;
    std::string currency;
    int precision = 2;
    std::optional<core::Decimal> rate_snapshot;
    core::Decimal basis_amount_snapshot;
    bool minimum_applied = false;
    bool maximum_applied = false;
    bool taxable = false;
    std::string tax_group;
    int calculation_order = 0;
    //! Outside equality.
    core::Json metadata = core::Json::object();

    //! Throws CostModelError "Charge components cannot be negative.".
    [[nodiscard]] static ChargeComponent create(ChargeComponent fields);

    [[nodiscard]] core::Json to_dict() const;
    //! Throws the money errors and, for an unknown enumeration value, core::ValueError.
    [[nodiscard]] static ChargeComponent from_dict(const core::Json& mapping);

    friend bool operator==(const ChargeComponent& a, const ChargeComponent& b);
};

}  // namespace tav::trading
