// trading/FinancingAccrualScheduler.cpp
#include "trading/FinancingAccrualScheduler.hpp"

#include <chrono>

#include "core/IsoTime.hpp"

namespace tav::trading {

std::vector<FinancingPeriod> FinancingAccrualScheduler::due_periods(core::UtcTime entry_time,
                                                                    core::UtcTime current_time,
                                                                    const std::set<std::string>& applied_ids,
                                                                    std::string_view trade_id,
                                                                    const FinancingProfile& profile) const {
    using namespace std::chrono;
    std::vector<FinancingPeriod> out;
    const std::string prefix = std::string(trade_id) + ":" + profile.financing_profile_id + ":";
    for (sys_days day = floor<days>(entry_time) + days{1}; core::UtcTime{day} <= current_time; day += days{1}) {
        const int day_of_week = static_cast<int>(std::chrono::weekday{day}.iso_encoding()) - 1;  // Monday 0
        int multiplier = 1;
        if (profile.triple_accrual_weekday && *profile.triple_accrual_weekday == day_of_week) {
            multiplier = profile.triple_accrual_multiplier;
        }
        if (applied_ids.contains(prefix + core::format_iso_utc(core::UtcTime{day}, core::IsoPrecision::AUTO))) continue;
        out.push_back({core::UtcTime{day - days{1}}, core::UtcTime{day}, multiplier});
    }
    return out;
}

}  // namespace tav::trading
