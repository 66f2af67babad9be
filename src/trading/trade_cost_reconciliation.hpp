// trading/trade_cost_reconciliation.hpp
//
// The ledgers are the authority on costs: a saved simulation's stored account
// totals are checked against the sum of the restored ledgers, and positions
// saved before ledgers existed get one built from their scalar cost fields.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/SharedValue.hpp"
#include "trading/Trade.hpp"
#include "trading/TradeCostAllocation.hpp"

namespace tav::trading {

struct TradeCostReconciliationResult {
    core::Decimal total_charges;
    //! The part of the charges that is commission (or brokerage); the rest are fees.
    core::Decimal total_commission;
    core::Decimal total_taxes;
    core::Decimal total_financing;
    core::Decimal total_cost;
    bool matches_persisted = true;
    //! The stored keys whose value differs from the computed total.
    std::vector<std::string> discrepancies;
    std::string authority = "applied_component_records";
};

//! Totals over the ledgers (null entries are skipped), compared with the
//! stored "account_total_charges", "account_total_taxes",
//! "account_total_financing" and "account_total_trading_cost" present in
//! `persisted` (numerically: 1.50 equals 1.5). Throws the money errors for a
//! stored value that is not a number.
[[nodiscard]] TradeCostReconciliationResult reconcile_trade_costs(
    std::span<const core::SharedValue<TradeCostAllocation>> allocations, const core::Json* persisted = nullptr);

//! The same totals over positions: each one's ledger, or for a closed record
//! whose ledger follows from its figures (`Trade::legacy_cost_currency`) the
//! amounts that ledger would hold, without making it. Null entries are
//! skipped.
[[nodiscard]] TradeCostReconciliationResult reconcile_position_costs(
    std::span<const std::shared_ptr<Trade>> trades, const core::Json* persisted = nullptr);

//! The ledger of `trade`: its own, else the one its figures give when it is a
//! record restored without one (`Trade::legacy_cost_currency`), else none.
//! The latter is made anew on each call.
[[nodiscard]] core::SharedValue<TradeCostAllocation> trade_cost_ledger(const Trade& trade);

//! A ledger from the scalar cost fields of a position saved without one,
//! marked as already applied; books nothing and writes nothing on the
//! position. Throws CostModelError "Charge components cannot be negative."
//! for a negative stored commission.
[[nodiscard]] TradeCostAllocation migrate_legacy_trade_costs(const Trade& trade, std::string_view currency = "USD");

}  // namespace tav::trading
