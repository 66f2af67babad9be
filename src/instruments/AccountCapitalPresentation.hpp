// instruments/AccountCapitalPresentation.hpp
//
// What the account's capital figures are called under a trading product. A
// fully funded cash-delivery product has no margin: the same figures mean
// invested capital and available cash there, and a margin level means nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

struct AccountCapitalPresentation {
    std::string committed_label;
    std::string available_label;
    std::optional<std::string> level_label;
    std::string committed_tooltip;
    std::string available_tooltip;
    std::string level_tooltip;
    bool cash_funded = false;

    //! "Invested Capital", "Available Cash", no level label.
    [[nodiscard]] static AccountCapitalPresentation cash_funded_presentation();
    //! "Used Margin", "Free Margin", "Margin Level".
    [[nodiscard]] static AccountCapitalPresentation margin_presentation();

    //! The label of the account key "used_margin", "free_margin" or
    //! "margin_level"; nothing for any other key (and for the level of a cash-funded product).
    [[nodiscard]] std::optional<std::string> label_for(std::string_view key) const;
    //! The tooltip of those keys; empty text for any other key.
    [[nodiscard]] std::string tooltip_for(std::string_view key) const;

    bool operator==(const AccountCapitalPresentation&) const = default;
};

//! Cash-funded when the category is "cash_equity", it grants "settlement" and
//! "overnight", and neither "margin" nor "leverage". No product grants nothing.
[[nodiscard]] bool is_cash_funded_product(const TradingProduct* trading_product) noexcept;

//! The terminology of `trading_product` (none: the margin terms).
[[nodiscard]] AccountCapitalPresentation account_capital_presentation(const TradingProduct* trading_product);
[[nodiscard]] inline AccountCapitalPresentation account_capital_presentation(const TradingProduct& trading_product) {
    return account_capital_presentation(&trading_product);
}

}  // namespace tav::instruments
