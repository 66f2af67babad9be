// trading/FinancingAccrualScheduler.hpp
//
// The daily financing periods of a position that are due and not yet booked.
// Every calendar day counts, weekends included; periods end at midnight UTC.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "trading/FinancingProfile.hpp"

namespace tav::trading {

struct FinancingPeriod {
    core::UtcTime start{};
    core::UtcTime end{};
    int day_multiplier = 1;
    bool operator==(const FinancingPeriod&) const = default;
};

class FinancingAccrualScheduler {
public:
    //! Periods (end minus one day, end, multiplier) for every midnight after
    //! the entry day up to and including `current_time`, in time order,
    //! leaving out those whose accrual id is in `applied_ids`.
    [[nodiscard]] std::vector<FinancingPeriod> due_periods(core::UtcTime entry_time, core::UtcTime current_time,
                                                           const std::set<std::string>& applied_ids,
                                                           std::string_view trade_id,
                                                           const FinancingProfile& profile) const;
};

}  // namespace tav::trading
