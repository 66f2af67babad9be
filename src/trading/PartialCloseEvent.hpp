// trading/PartialCloseEvent.hpp
//
// The accounting record of one partial close (or of the final close taken
// through the partial-close path, whose remaining volume is 0). Money is in
// the account currency. Written once by the position book and never edited.
#pragma once

#include <string>

#include "core/UtcTime.hpp"

namespace tav::trading {

struct PartialCloseEvent {
    std::string trade_id;
    core::UtcTime close_time{};
    double close_price = 0.0;
    double closed_volume = 0.0;
    double remaining_volume = 0.0;
    double gross_profit = 0.0;
    double exit_commission = 0.0;
    double allocated_entry_commission = 0.0;
    double allocated_swap = 0.0;
    //! Gross profit less exit commission: what the close books to the balance.
    double balance_delta = 0.0;

    [[nodiscard]] double realized_commission() const noexcept { return allocated_entry_commission + exit_commission; }
    [[nodiscard]] double net_profit() const noexcept {
        return gross_profit - realized_commission() - allocated_swap;
    }

    bool operator==(const PartialCloseEvent&) const = default;
};

}  // namespace tav::trading
