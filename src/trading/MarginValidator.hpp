// trading/MarginValidator.hpp
//
// Turns margin records into observations instead of errors, for diagnostics.
#pragma once

#include "trading/MarginProfile.hpp"
#include "trading/MarginReconciliationResult.hpp"
#include "trading/MarginValidationObservation.hpp"
#include "trading/TradeMarginAllocation.hpp"

namespace tav::trading {

class MarginValidator {
public:
    //! Nothing: "structural_invalidity", "missing_profile"; else "valid".
    [[nodiscard]] MarginValidationObservation observe_profile(const MarginProfile* profile) const;
    //! Nothing: "missing_allocation"; more released than allocated:
    //! "released_margin_exceeds_allocation" (both "structural_invalidity"); else "valid".
    [[nodiscard]] MarginValidationObservation observe_allocation(const TradeMarginAllocation* allocation) const;
    //! A mismatch: "reconciliation_warning", "aggregate_mismatch" with
    //! {"fields": the discrepancies}; else "valid".
    [[nodiscard]] MarginValidationObservation observe_reconciliation(const MarginReconciliationResult& result) const;
};

}  // namespace tav::trading
