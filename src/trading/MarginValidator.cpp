// trading/MarginValidator.cpp
#include "trading/MarginValidator.hpp"

namespace tav::trading {

namespace {

MarginValidationObservation valid() { return {true, "valid", "", core::Json::object()}; }

MarginValidationObservation structural(const char* reason) {
    return {false, "structural_invalidity", reason, core::Json::object()};
}

}  // namespace

MarginValidationObservation MarginValidator::observe_profile(const MarginProfile* profile) const {
    return profile == nullptr ? structural("missing_profile") : valid();
}

MarginValidationObservation MarginValidator::observe_allocation(const TradeMarginAllocation* allocation) const {
    if (allocation == nullptr) return structural("missing_allocation");
    if (allocation->released_margin() > allocation->initial_margin_allocated()) {
        return structural("released_margin_exceeds_allocation");
    }
    return valid();
}

MarginValidationObservation MarginValidator::observe_reconciliation(const MarginReconciliationResult& result) const {
    if (result.matches_persisted) return valid();
    return {false, "reconciliation_warning", "aggregate_mismatch", core::Json{{"fields", result.discrepancies}}};
}

}  // namespace tav::trading
