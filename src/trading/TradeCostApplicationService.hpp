// trading/TradeCostApplicationService.hpp
//
// The one road by which a cost reaches the account. A booking names an event
// id; the position's ledger remembers it, so a repeated id books nothing.
// Everything that can fail (the currency check) is decided before the account,
// the position or its ledger is touched.
#pragma once

#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "trading/AccountManager.hpp"
#include "trading/ChargeBreakdown.hpp"
#include "trading/FinancingAccrual.hpp"
#include "trading/TaxBreakdown.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct CostApplicationResult {
    bool applied = false;
    std::string event_id;
    //! The amount booked; 0 when not applied.
    core::Decimal amount;
    std::string currency;
    //! "duplicate_event" for an event already booked.
    std::string reason;
};

//! The results a booking may carry; any of them may be absent.
struct CostResults {
    const ChargeBreakdown* charges = nullptr;
    const TaxBreakdown* taxes = nullptr;
    const FinancingAccrual* accrual = nullptr;
};

class TradeCostApplicationService {
public:
    //! Books charges + taxes + accrual on the account (`apply_trade_cost`) and
    //! in the position's ledger, then projects the ledger's profile ids and
    //! exact totals on the position. Throws CurrencyConversionRequiredError
    //! before anything is written.
    CostApplicationResult apply(AccountManager& account, Trade& trade, std::string_view event_id,
                                const CostResults& results) const;

    //! As `apply`, with a decision only: whether the booking would be applied
    //! and its amount, after the same checks; nothing is written.
    [[nodiscard]] CostApplicationResult preview(const AccountManager& account, const Trade& trade,
                                                std::string_view event_id, const CostResults& results) const;
};

}  // namespace tav::trading
