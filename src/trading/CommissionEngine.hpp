// trading/CommissionEngine.hpp
//
// Computes and books the commission of the replay account from the
// simulation's commission settings. The settings become a charge profile
// afresh at every computation, so a new configuration applies to the next
// commission of every position, open ones included.
//
// A commission is charged per side: at the opening for the whole volume at
// the entry price, at each partial close for the closed volume at the close
// price and at the final close for the remaining volume. Every booking goes
// through the cost application service under a fixed event id, so asking
// twice charges once.
//
// Everything that can fail (the settings, the conversion rate, the
// currencies) fails before the position or the account changes.
#pragma once

#include <string>
#include <string_view>

#include "core/UtcTime.hpp"
#include "trading/AccountManager.hpp"
#include "trading/ChargeBreakdown.hpp"
#include "trading/ChargeCalculator.hpp"
#include "trading/ChargeTiming.hpp"
#include "trading/Trade.hpp"
#include "trading/TradeCostApplicationService.hpp"

namespace tav::trading {

inline constexpr std::string_view COMMISSION_NONE = "None";
inline constexpr std::string_view COMMISSION_PER_LOT = "Per Lot";
inline constexpr std::string_view COMMISSION_FIXED_PER_TRADE = "Fixed Per Trade";
//! An alias of "Fixed Per Trade".
inline constexpr std::string_view COMMISSION_PER_TRADE = "Per Trade";
inline constexpr std::string_view COMMISSION_PERCENTAGE = "Percentage";

struct CommissionConfig {
    bool enabled = false;
    //! Matched exactly after trimming blanks; any other text means no commission.
    std::string commission_type = std::string(COMMISSION_NONE);
    //! Money per lot ("Per Lot"), per side ("Fixed Per Trade"), or percent of notional ("Percentage").
    double amount = 0.0;
};

class CommissionEngine {
public:
    //! Throws as `configure` does.
    explicit CommissionEngine(CommissionConfig config = {});

    [[nodiscard]] const CommissionConfig& config() const noexcept { return config_; }
    //! Replaces the configuration. A switched-on "Percentage" above 100 is
    //! refused here with InvalidChargeRuleError "Percentage commission cannot
    //! exceed 100%.", as is an amount that is not a finite number (the money
    //! errors); the previous configuration then stays.
    void configure(CommissionConfig config);

    //! The charges of one commission event for `volume` at `price`.
    //! Throws core::ValueError "Account-currency conversion rate must be
    //! finite and positive.", the quantity errors and the cost-model errors.
    [[nodiscard]] ChargeBreakdown breakdown_for_volume(const Trade& trade, double price, double volume,
                                                       ChargeTiming timing, double account_conversion_rate = 1.0) const;
    //! The closing commission for `volume` at `price`; books nothing.
    [[nodiscard]] double calculate_for_volume(const Trade& trade, double price, double volume,
                                              double account_conversion_rate = 1.0) const;
    //! The same for the position's whole `lot_size`.
    [[nodiscard]] double calculate(const Trade& trade, double price, double account_conversion_rate = 1.0) const;

    //! Books the opening commission ("{trade_id}:commission:open") and sets
    //! `entry_commission`; returns it.
    double apply_entry(Trade& trade, AccountManager& account, double account_conversion_rate = 1.0) const;
    //! The final-close commission at the close price (the entry price when
    //! none); booked ("{trade_id}:commission:close") only with an account.
    //! Sets `exit_commission` and `profit` (the net profit); returns it.
    double apply_exit(Trade& trade, AccountManager* account = nullptr, double account_conversion_rate = 1.0) const;
    //! Books the commission of a partial close under the caller's event id;
    //! writes no commission field of the position. Returns it.
    double apply_partial(Trade& trade, AccountManager& account, double price, double volume,
                         std::string_view event_id, double account_conversion_rate = 1.0) const;

    //! Gross profit less the exit commission.
    [[nodiscard]] static double close_balance_delta(const Trade& trade) noexcept;

    //! "{trade_id}:commission:open" and "{trade_id}:commission:close".
    [[nodiscard]] static std::string entry_event_id(const Trade& trade);
    [[nodiscard]] static std::string exit_event_id(const Trade& trade);
    //! "{trade_id}:commission:partial:{ISO close time}:{volume as shortest double text}".
    [[nodiscard]] static std::string partial_event_id(const Trade& trade, core::UtcTime close_time, double volume);

    [[nodiscard]] const ChargeCalculator& calculator() const noexcept { return calculator_; }
    [[nodiscard]] const TradeCostApplicationService& application_service() const noexcept {
        return application_service_;
    }

private:
    double book(Trade& trade, AccountManager& account, const ChargeBreakdown& breakdown,
                std::string_view event_id) const;

    CommissionConfig config_;
    ChargeCalculator calculator_;
    TradeCostApplicationService application_service_;
};

//! The currency both engines compute in: `cost_currency`, else
//! `exposure_currency`, else "USD", upper-cased.
[[nodiscard]] std::string trade_cost_currency(const Trade& trade);

}  // namespace tav::trading
