// trading/MarginRequirement.cpp
#include "trading/MarginRequirement.hpp"

#include <algorithm>
#include <cctype>

#include "core/EnumText.hpp"
#include "trading/MarginErrors.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

MarginRequirement::MarginRequirement(MarginRequirementFields fields) : fields_(std::move(fields)) {
    const std::pair<const core::Decimal*, const char*> amounts[] = {
        {&fields_.initial_margin, "initial_margin"},
        {&fields_.maintenance_margin, "maintenance_margin"},
        {&fields_.reserved_margin, "reserved_margin"},
        {&fields_.notional_reference, "notional_reference"},
    };
    for (const auto& [amount, name] : amounts) {
        if (amount->sign() < 0) throw MarginError(std::string(name) + " cannot be negative.");
    }
    std::transform(fields_.margin_currency.begin(), fields_.margin_currency.end(), fields_.margin_currency.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (fields_.margin_currency.empty()) throw MarginError("Margin currency is required.");
    if (!fields_.calculation_metadata.is_object()) fields_.calculation_metadata = core::Json::object();
    if (!fields_.display_metadata.is_object()) fields_.display_metadata = core::Json::object();
}

core::Json MarginRequirement::to_dict() const {
    core::Json form = core::Json::object();
    form["initial_margin"] = decimal_text(fields_.initial_margin);
    form["maintenance_margin"] = decimal_text(fields_.maintenance_margin);
    form["reserved_margin"] = decimal_text(fields_.reserved_margin);
    form["margin_currency"] = fields_.margin_currency;
    form["calculation_precision"] = fields_.calculation_precision;
    form["margin_model_type"] = core::enum_text(fields_.margin_model_type);
    form["leverage_snapshot"] = fields_.leverage_snapshot ? fields_.leverage_snapshot->to_dict() : core::Json(nullptr);
    form["margin_profile_id"] = fields_.margin_profile_id;
    form["margin_profile_version"] = fields_.margin_profile_version;
    form["notional_reference"] = decimal_text(fields_.notional_reference);
    form["calculation_metadata"] = fields_.calculation_metadata;
    form["display_metadata"] = fields_.display_metadata;
    return form;
}

bool operator==(const MarginRequirement& a, const MarginRequirement& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.initial_margin == y.initial_margin && x.maintenance_margin == y.maintenance_margin &&
           x.reserved_margin == y.reserved_margin && x.margin_currency == y.margin_currency &&
           x.calculation_precision == y.calculation_precision && x.margin_model_type == y.margin_model_type &&
           x.leverage_snapshot == y.leverage_snapshot && x.margin_profile_id == y.margin_profile_id &&
           x.margin_profile_version == y.margin_profile_version && x.notional_reference == y.notional_reference;
}

}  // namespace tav::trading
