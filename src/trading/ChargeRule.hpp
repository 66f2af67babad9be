// trading/ChargeRule.hpp
//
// One immutable charge rule: what it charges (category), from what (basis),
// when (timing), and the amount fields its basis needs. Rules are only made
// through `ChargeRule::create`, which normalises and validates once; after
// that the fields are read, never changed.
//
// Rates are fractions, not percent: 0.001 is 0.1 %.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/ChargeBasis.hpp"
#include "trading/ChargeCategory.hpp"
#include "trading/ChargeTiming.hpp"

namespace tav::trading {

struct ChargeRule {
    std::string charge_rule_id;
    std::string version;
    std::string display_name;
    ChargeCategory category = ChargeCategory::OTHER;
    ChargeBasis basis = ChargeBasis::FIXED;
    ChargeTiming timing = ChargeTiming::ON_BOTH_SIDES;
    std::optional<core::Decimal> rate;
    std::optional<core::Decimal> fixed_amount;
    std::optional<core::Decimal> per_unit_amount;
    std::optional<core::Decimal> minimum_amount;
    std::optional<core::Decimal> maximum_amount;
    std::string currency;
    int precision = 2;
    std::string rounding_mode = "ROUND_HALF_UP";
    bool applies_to_buy = true;
    bool applies_to_sell = true;
    bool applies_to_open = true;
    //! Covers position close, partial close and full close.
    bool applies_to_close = true;
    //! Stored only; no computation reads it.
    bool applies_to_intraday = true;
    //! Stored only; no computation reads it.
    bool applies_to_delivery = true;
    bool applies_to_partial_close = true;
    bool taxable = false;
    std::string tax_group;
    int calculation_order = 0;
    //! Rule ids, category values or tax groups summed by a percentage-of-components rule.
    std::vector<std::string> dependencies;
    std::string source = "configured";
    bool experimental = false;
    //! Outside equality.
    core::Json metadata = core::Json::object();

    //! The rule with its id trimmed and upper-cased, the version "1.0" and the
    //! display name the id when empty, the currency, dependencies upper-cased.
    //! Throws InvalidChargeRuleError with the validation messages ("Charge
    //! rule ID is required.", "Precision cannot be negative.", "Only
    //! ROUND_HALF_UP is supported.", "{name} cannot be negative.", "Percentage
    //! rates use decimal fractions and cannot exceed 1.", "Minimum cannot
    //! exceed maximum.", "Fixed bases require fixed_amount.", "Per-unit bases
    //! require per_unit_amount.", "Percentage bases require rate."), first failure wins.
    [[nodiscard]] static ChargeRule create(ChargeRule fields);

    //! `value` rounded to this rule's precision, ties away from zero.
    [[nodiscard]] core::Decimal quantize(const core::Decimal& value) const;

    //! Every field but `rounding_mode` and the seven applies_to_ flags.
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const ChargeRule& a, const ChargeRule& b);
};

[[nodiscard]] bool is_fixed_basis(ChargeBasis basis) noexcept;
[[nodiscard]] bool is_per_unit_basis(ChargeBasis basis) noexcept;
[[nodiscard]] bool is_percentage_basis(ChargeBasis basis) noexcept;

//! Each rule through `ChargeRule::create`, then sorted by (calculation_order, rule id).
void sort_charge_rules(std::vector<ChargeRule>& rules);

//! Rejects rule dependencies that form a cycle among the given rules (only
//! dependencies naming a rule of the same set count). Throws
//! InvalidChargeRuleError "Circular charge dependency.".
void validate_charge_dependencies(const std::vector<ChargeRule>& rules);

}  // namespace tav::trading
