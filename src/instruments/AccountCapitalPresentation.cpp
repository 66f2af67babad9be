// instruments/AccountCapitalPresentation.cpp
#include "instruments/AccountCapitalPresentation.hpp"

namespace tav::instruments {

AccountCapitalPresentation AccountCapitalPresentation::cash_funded_presentation() {
    AccountCapitalPresentation p;
    p.committed_label = "Invested Capital";
    p.available_label = "Available Cash";
    p.level_label = std::nullopt;
    p.committed_tooltip = "Full-notional capital currently committed to open cash-delivery positions.";
    p.available_tooltip = "Canonical account equity less capital committed to open cash-delivery positions.";
    p.level_tooltip = "Not applicable to a fully funded cash-delivery product.";
    p.cash_funded = true;
    return p;
}

AccountCapitalPresentation AccountCapitalPresentation::margin_presentation() {
    AccountCapitalPresentation p;
    p.committed_label = "Used Margin";
    p.available_label = "Free Margin";
    p.level_label = "Margin Level";
    p.committed_tooltip = "Margin currently allocated to open positions.";
    p.available_tooltip = "Canonical account equity less allocated margin.";
    p.level_tooltip = "Canonical equity-to-used-margin ratio.";
    p.cash_funded = false;
    return p;
}

std::optional<std::string> AccountCapitalPresentation::label_for(std::string_view key) const {
    if (key == "used_margin") {
        return committed_label;
    }
    if (key == "free_margin") {
        return available_label;
    }
    if (key == "margin_level") {
        return level_label;
    }
    return std::nullopt;
}

std::string AccountCapitalPresentation::tooltip_for(std::string_view key) const {
    if (key == "used_margin") {
        return committed_tooltip;
    }
    if (key == "free_margin") {
        return available_tooltip;
    }
    if (key == "margin_level") {
        return level_tooltip;
    }
    return {};
}

bool is_cash_funded_product(const TradingProduct* trading_product) noexcept {
    if (trading_product == nullptr || trading_product->category() != TradingProductCategory::CASH_EQUITY) {
        return false;
    }
    using C = TradingProductCapability;
    return trading_product->supports(C::SETTLEMENT) && trading_product->supports(C::OVERNIGHT) &&
           !trading_product->supports(C::MARGIN) && !trading_product->supports(C::LEVERAGE);
}

AccountCapitalPresentation account_capital_presentation(const TradingProduct* trading_product) {
    return is_cash_funded_product(trading_product) ? AccountCapitalPresentation::cash_funded_presentation()
                                                   : AccountCapitalPresentation::margin_presentation();
}

}  // namespace tav::instruments
