// trading/TaxProfile.cpp
#include "trading/TaxProfile.hpp"

#include <utility>

#include "trading/cost_money.hpp"

namespace tav::trading {

TaxProfile TaxProfile::create(TaxProfile p) {
    p.tax_profile_id = upper_text(p.tax_profile_id);
    if (p.version.empty()) p.version = "1.0";
    p.currency = upper_text(p.currency);
    sort_charge_rules(p.rules);
    validate_charge_dependencies(p.rules);
    if (!p.metadata.is_object()) p.metadata = core::Json::object();
    return p;
}

bool operator==(const TaxProfile& a, const TaxProfile& b) {
    return a.tax_profile_id == b.tax_profile_id && a.version == b.version && a.display_name == b.display_name &&
           a.rules == b.rules && a.currency == b.currency && a.precision == b.precision && a.source == b.source &&
           a.experimental == b.experimental;
}

}  // namespace tav::trading
