// trading/AccountManager.hpp
//
// The replay account: balance, equity, floating and closed profit, in the
// account currency and in doubles. One per simulation.
#pragma once

#include <optional>
#include <string>

namespace tav::trading {

struct Trade;

inline constexpr double DEFAULT_STARTING_BALANCE = 10000.0;

class AccountManager {
public:
    explicit AccountManager(double starting_balance = DEFAULT_STARTING_BALANCE,
                            std::string preferred_trading_product_id = {});

    [[nodiscard]] double starting_balance() const noexcept { return starting_balance_; }
    [[nodiscard]] double balance() const noexcept { return balance_; }
    [[nodiscard]] double equity() const noexcept { return equity_; }
    [[nodiscard]] double floating_pnl() const noexcept { return floating_pnl_; }
    [[nodiscard]] double closed_pnl() const noexcept { return closed_pnl_; }
    [[nodiscard]] const std::string& preferred_trading_product_id() const noexcept {
        return preferred_trading_product_id_;
    }
    //! Unset until a simulation start or restore gives it; while unset the
    //! account counts in the instrument's own currency.
    [[nodiscard]] const std::optional<std::string>& account_currency() const noexcept { return account_currency_; }
    //! Upper-cased; empty gives "USD".
    void set_account_currency(std::string_view currency);

    //! floating := value; equity := balance + floating.
    void update_equity(double floating_pnl) noexcept;
    //! A charged cost: closed profit and balance fall by it; equity follows.
    void apply_commission(double commission) noexcept;
    //! The same booking as `apply_commission`, for every commission, tax and swap accrual.
    void apply_trade_cost(double cost) noexcept;
    //! Books the trade's `profit`, then floating := 0 and equity := balance.
    void apply_closed_trade(const Trade& trade) noexcept;
    //! Books the amount, then floating := 0 and equity := balance.
    void apply_closed_amount(double amount) noexcept;

    //! The saved-session restore: figures as saved, floating = equity − balance.
    void restore(double starting_balance, double balance, double equity, double closed_pnl);

private:
    double starting_balance_;
    double balance_;
    double equity_;
    double floating_pnl_ = 0.0;
    double closed_pnl_ = 0.0;
    std::string preferred_trading_product_id_;
    std::optional<std::string> account_currency_;
};

}  // namespace tav::trading
