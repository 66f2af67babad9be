// trading/AccountManager.cpp
#include "trading/AccountManager.hpp"

#include <utility>

#include "trading/Trade.hpp"

namespace tav::trading {

AccountManager::AccountManager(double starting_balance, std::string preferred_trading_product_id)
    : starting_balance_(starting_balance),
      balance_(starting_balance),
      equity_(starting_balance),
      preferred_trading_product_id_(std::move(preferred_trading_product_id)) {}

void AccountManager::set_account_currency(std::string_view currency) {
    std::string code(currency);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    account_currency_ = code.empty() ? std::string("USD") : code;
}

void AccountManager::update_equity(double floating_pnl) noexcept {
    floating_pnl_ = floating_pnl;
    equity_ = balance_ + floating_pnl_;
}

void AccountManager::apply_commission(double commission) noexcept {
    closed_pnl_ -= commission;
    balance_ -= commission;
    equity_ = balance_ + floating_pnl_;
}

void AccountManager::apply_trade_cost(double cost) noexcept { apply_commission(cost); }

void AccountManager::apply_closed_trade(const Trade& trade) noexcept { apply_closed_amount(trade.profit); }

void AccountManager::apply_closed_amount(double amount) noexcept {
    closed_pnl_ += amount;
    balance_ += amount;
    update_equity(0.0);
}

void AccountManager::restore(double starting_balance, double balance, double equity, double closed_pnl) {
    starting_balance_ = starting_balance;
    balance_ = balance;
    equity_ = equity;
    closed_pnl_ = closed_pnl;
    floating_pnl_ = equity - balance;
}

}  // namespace tav::trading
