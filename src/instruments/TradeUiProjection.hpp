// instruments/TradeUiProjection.hpp
//
// What the trade ticket, the trading panel and the terminal show about the
// active instrument, product and account: names and labels, the quantity rules
// of the ticket's spin box, the price presentation, the capital terminology
// and the ticket's metrics. The workspace rebuilds it whenever an input
// changes and refreshes its panels only when the new projection differs, so
// it compares by value over every field.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "instruments/AccountCapitalPresentation.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/PriceInput.hpp"
#include "instruments/PricePresentation.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::instruments {

struct TicketMetric {
    std::string label;
    std::string value;
    std::string tooltip;

    bool operator==(const TicketMetric&) const = default;
};

//! The account figures a projection shows. A leverage of 0 counts as 1.
struct TradeUiAccountFigures {
    std::string account_currency = "USD";
    double leverage = 0.0;
    core::Decimal margin;
    core::Decimal available_capital;
};

struct TradeUiProjection {
    std::string product_symbol;
    std::string product_name;
    std::string symbol;
    std::string market;
    std::string exchange;
    std::string quantity_label;
    std::string quantity_tooltip;
    double quantity_minimum = 0.0;
    double quantity_maximum = 0.0;
    double quantity_step = 0.0;
    int quantity_precision = 0;
    bool quantity_supports_fraction = false;
    PricePresentation price;
    std::string account_currency;
    AccountCapitalPresentation account_capital;
    std::vector<TicketMetric> metrics;

    //! The projection of an instrument under a product. Throws the errors of
    //! `PricePresentation::from_metadata`, of the contract resolver and, for a
    //! cash-funded product, of `format_account_money`.
    [[nodiscard]] static TradeUiProjection from_metadata(const Instrument& instrument,
                                                         const TradingProduct& trading_product,
                                                         const TradeUiAccountFigures& account = {});

    //! The quantity with `quantity_precision` decimals. Throws the quantity errors.
    [[nodiscard]] std::string format_quantity(const QuantityInput& value) const;
    //! Empty text for no price, else `price.format`.
    [[nodiscard]] std::string format_price(const std::optional<PriceInput>& value) const;
    [[nodiscard]] int price_precision() const noexcept { return price.precision(); }
    //! `format_account_money` in the projection's account currency.
    [[nodiscard]] std::string format_money(const PriceInput& value) const;

    bool operator==(const TradeUiProjection&) const = default;
};

//! "Forex", "India" (nse, bse, indian_indices), "US Stocks", "Crypto", "Futures", "Unknown".
[[nodiscard]] std::string market_label(core::MarketId market_id);
//! "Forex", "NSE", "BSE", "NASDAQ", "NYSE", "CME", "Crypto", "Dukascopy CFD", "Unknown".
[[nodiscard]] std::string exchange_label(core::ExchangeId exchange_id);
//! The ticket tooltip of a quantity unit.
[[nodiscard]] std::string quantity_unit_tooltip(QuantityUnit unit);

}  // namespace tav::instruments
