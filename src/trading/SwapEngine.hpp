// trading/SwapEngine.hpp
//
// Overnight financing of the replay account from the simulation's swap
// settings. A rollover falls due at the configured UTC time of every calendar
// day, weekends included; the configured weekday (Wednesday by default)
// counts several nights at once. Rates are money per lot per night: a
// positive rate is a credit to the trader, a negative one a charge.
//
// Each position remembers the rollovers booked on it (`swap_rollovers`) and
// its ledger the accrual ids, so asking again, or after a restore, books
// nothing twice. A rollover is booked before the position's swap fields are
// written: a refused booking leaves the position as the account sees it.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"
#include "trading/AccountManager.hpp"
#include "trading/FinancingCalculator.hpp"
#include "trading/FinancingProfile.hpp"
#include "trading/Trade.hpp"
#include "trading/TradeCostApplicationService.hpp"

namespace tav::trading {

struct SwapConfig {
    bool enabled = false;
    //! Money per lot per night for buy and for sell positions.
    double long_swap = 0.0;
    double short_swap = 0.0;
    //! The daily rollover in UTC; clamped to 0..23 and 0..59.
    int rollover_hour = 0;
    int rollover_minute = 0;
    //! Monday 0.
    int triple_swap_day = 2;
    //! Below 1 counts as 1.
    int triple_swap_multiplier = 3;
};

struct SwapApplication {
    std::shared_ptr<Trade> trade;
    core::UtcTime rollover_time{};
    //! The booked amount with the cost sign: a credit is negative.
    double swap_cost = 0.0;
    //! The configured rate of the position's side.
    double swap_rate = 0.0;
};

class SwapEngine {
public:
    explicit SwapEngine(SwapConfig config = {}) : config_(config) {}

    [[nodiscard]] const SwapConfig& config() const noexcept { return config_; }
    void configure(const SwapConfig& config) noexcept { config_ = config; }

    //! Books every rollover between the position's entry and `timestamp` not
    //! yet booked on it, in time order; nothing when swaps are off or the
    //! timestamp is absent. Without an account the position's fields change
    //! and nothing is booked. Throws the canonical-time error for an
    //! unreadable timestamp and the cost-model errors (a refused booking
    //! stops before that rollover's fields are written).
    std::vector<SwapApplication> apply_due_swaps(const std::shared_ptr<Trade>& trade,
                                                 const storage::TimeValue& timestamp,
                                                 AccountManager* account = nullptr) const;

    //! Whether a rollover lies after `previous` and at or before `timestamp`
    //! (true without a previous timestamp; false when swaps are off).
    [[nodiscard]] bool is_rollover_due(const storage::TimeValue& timestamp,
                                       const storage::TimeValue& previous_timestamp = {}) const;
    //! The first rollover after `time`: a check at a later time finds one due
    //! since `time` exactly when that later time is at or after it.
    [[nodiscard]] core::UtcTime next_rollover_after(core::UtcTime time) const noexcept;

    //! The set-up financing profile for the position.
    [[nodiscard]] FinancingProfile financing_profile(const Trade& trade) const;
    //! `long_swap` for a "BUY" position (any case), else `short_swap`.
    [[nodiscard]] double rate_for_trade(const Trade& trade) const noexcept;
    //! The negated rate times `lot_size`, in doubles and unrounded; 0 when off.
    [[nodiscard]] double calculate(const Trade& trade) const noexcept;

    //! The rollovers after `start` and at or before `end`.
    [[nodiscard]] std::vector<core::UtcTime> rollovers_between(std::optional<core::UtcTime> start,
                                                               core::UtcTime end) const;
    //! The configured multiplier for a rollover on that instant's UTC weekday.
    [[nodiscard]] int rollover_multiplier(core::UtcTime rollover) const noexcept;

    [[nodiscard]] const FinancingCalculator& calculator() const noexcept { return calculator_; }
    [[nodiscard]] const TradeCostApplicationService& application_service() const noexcept {
        return application_service_;
    }

private:
    SwapConfig config_;
    FinancingCalculator calculator_;
    TradeCostApplicationService application_service_;
};

}  // namespace tav::trading
