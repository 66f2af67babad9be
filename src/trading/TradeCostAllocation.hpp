// trading/TradeCostAllocation.hpp
//
// The cost ledger of one position: every charge breakdown, tax breakdown and
// financing accrual booked on it, and the event ids under which they were
// booked. Ledgers are immutable and only grow: `add` gives a longer ledger
// and the position's pointer is replaced, so a ledger shared with a saved
// copy of the position never changes under it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/ChargeBreakdown.hpp"
#include "trading/FinancingAccrual.hpp"
#include "trading/TaxBreakdown.hpp"

namespace tav::trading {

struct TradeCostAllocation {
    std::string trade_id;
    std::string charge_profile_id;
    std::string charge_profile_version;
    std::string tax_profile_id;
    std::string tax_profile_version;
    std::string financing_profile_id;
    std::string financing_profile_version;
    std::vector<ChargeBreakdown> charge_breakdowns;
    std::vector<TaxBreakdown> tax_breakdowns;
    std::vector<FinancingAccrual> financing_accruals;
    //! The idempotence keys: an id here is never booked again.
    std::set<std::string> applied_event_ids;
    std::string currency;
    //! Provenance of a migrated ledger; outside equality.
    core::Json migration_metadata = core::Json::object();

    [[nodiscard]] core::Decimal total_charges() const;
    [[nodiscard]] core::Decimal total_taxes() const;
    [[nodiscard]] core::Decimal total_financing() const;
    [[nodiscard]] core::Decimal total_cost() const;

    [[nodiscard]] bool has_applied(std::string_view event_id) const {
        return applied_event_ids.contains(std::string(event_id));
    }

    //! This ledger with the results appended and the event recorded; the same
    //! ledger when the event is already recorded.
    [[nodiscard]] TradeCostAllocation add(std::string_view event_id, const ChargeBreakdown* charges = nullptr,
                                          const TaxBreakdown* taxes = nullptr,
                                          const FinancingAccrual* accrual = nullptr) const;

    //! Event ids written sorted; totals written for readers and recomputed on reading.
    [[nodiscard]] core::Json to_dict() const;
    //! Throws the money errors for a malformed amount.
    [[nodiscard]] static TradeCostAllocation from_dict(const core::Json& mapping);

    friend bool operator==(const TradeCostAllocation& a, const TradeCostAllocation& b);
};

}  // namespace tav::trading
