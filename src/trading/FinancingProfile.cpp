// trading/FinancingProfile.cpp
#include "trading/FinancingProfile.hpp"

#include "trading/cost_money.hpp"

namespace tav::trading {

FinancingProfile FinancingProfile::create(FinancingProfile p) {
    p.financing_profile_id = upper_text(p.financing_profile_id);
    if (p.version.empty()) p.version = "1.0";
    p.currency = upper_text(p.currency);
    if (!p.metadata.is_object()) p.metadata = core::Json::object();
    return p;
}

bool operator==(const FinancingProfile& a, const FinancingProfile& b) {
    return a.financing_profile_id == b.financing_profile_id && a.version == b.version &&
           a.display_name == b.display_name && a.model_type == b.model_type && a.long_rate == b.long_rate &&
           a.short_rate == b.short_rate && a.rate_basis == b.rate_basis &&
           a.accrual_frequency == b.accrual_frequency && a.accrual_timezone == b.accrual_timezone &&
           a.triple_accrual_weekday == b.triple_accrual_weekday &&
           a.triple_accrual_multiplier == b.triple_accrual_multiplier && a.currency == b.currency &&
           a.precision == b.precision && a.source == b.source && a.experimental == b.experimental;
}

}  // namespace tav::trading
