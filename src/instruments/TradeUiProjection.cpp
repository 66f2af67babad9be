// instruments/TradeUiProjection.cpp
#include "instruments/TradeUiProjection.hpp"

#include <algorithm>
#include <cmath>

#include "core/NumberText.hpp"
#include "instruments/ContractSpecificationResolver.hpp"
#include "instruments/price_text.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::ExchangeId;
using core::Json;
using core::MarketId;

namespace {

std::string trade_ui_projection_upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return out;
}

//! Each blank-separated word with its first letter upper case, the rest lower.
std::string capitalised_words(std::string_view text) {
    std::string out(text);
    bool word_start = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            word_start = true;
            continue;
        }
        if (word_start) {
            c = static_cast<char>(u >= 'a' && u <= 'z' ? u - 32 : u);
        } else {
            c = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
        }
        word_start = false;
    }
    return out;
}

//! A metadata value as an exact decimal, nothing when absent, empty or unreadable.
std::optional<core::Decimal> metadata_decimal(const Json& metadata, std::string_view key) {
    const Json* value = core::find_key(metadata, key);
    if (value == nullptr || value->is_null() || value->is_boolean() || value->is_structured()) {
        return std::nullopt;
    }
    const std::string text = stored_text(value);
    return text.empty() ? std::nullopt : PriceInput(text).try_decimal();
}

std::string money_metric(const std::string& currency, double amount) {
    return currency + " " + core::format_grouped(amount, 2);
}

TicketMetric margin_metric(const std::string& currency, const core::Decimal& margin) {
    return {"Margin", money_metric(currency, margin.to_double()), "Margin currently reserved in the account currency."};
}

std::vector<TicketMetric> lot_metrics(const Instrument& instrument, const ContractSpecification& contract,
                                      const std::string& currency, const TradeUiAccountFigures& account) {
    std::vector<TicketMetric> metrics;
    metrics.reserve(4);
    metrics.push_back({"Contract Size", core::format_grouped(contract.contract_multiplier().to_double(), 0),
                       "Base units represented by one lot."});
    const auto pip_value = metadata_decimal(instrument.contract_metadata(), "pip_value");
    metrics.push_back({"Pip Value", pip_value ? money_metric(currency, pip_value->to_double()) : "Instrument rate",
                       "Account-currency pip value depends on the instrument conversion rate."});
    const double leverage = std::isfinite(account.leverage) ? std::trunc(account.leverage) : 0.0;
    const long long whole_leverage = leverage == 0.0 ? 1 : static_cast<long long>(leverage);
    metrics.push_back(
        {"Leverage", "1:" + std::to_string(whole_leverage), "Leverage used by the certified margin model."});
    metrics.push_back(margin_metric(currency, account.margin));
    return metrics;
}

std::vector<TicketMetric> other_metrics(const Instrument& instrument, const TradingProduct& product,
                                        const std::string& exchange, const AccountCapitalPresentation& capital,
                                        const std::string& currency, const TradeUiAccountFigures& account) {
    std::vector<TicketMetric> metrics;
    metrics.push_back({"Exchange", exchange, "Execution venue supplied by the active instrument metadata."});
    const auto tick = instrument.tick_size();
    std::string tick_text = "Not specified";
    if (tick && std::isfinite(*tick)) {
        tick_text = core::Decimal::from_double(*tick).normalized_string();
    }
    metrics.push_back({"Tick Size", tick_text, "Smallest price increment supplied by the instrument."});
    if (const auto lot_size = metadata_decimal(instrument.contract_metadata(), "lot_size");
        lot_size && *lot_size > core::Decimal(1)) {
        metrics.push_back({"Lot Size", lot_size->to_string(), "Exchange-defined units in one tradable lot."});
    }
    if (instrument.quantity_unit() == QuantityUnit::SHARE) {
        metrics.push_back({"Product Type", product.display_name().empty() ? "Product" : product.display_name(),
                           "Delivery, intraday, or margin product selected for this replay."});
    }
    if (capital.cash_funded) {
        metrics.push_back(
            {capital.committed_label, format_account_money(account.margin, currency), capital.committed_tooltip});
        metrics.push_back({capital.available_label, format_account_money(account.available_capital, currency),
                           capital.available_tooltip});
    } else if (product.supports(TradingProductCapability::MARGIN) ||
               product.category() == TradingProductCategory::CASH_EQUITY) {
        metrics.push_back(margin_metric(currency, account.margin));
    }
    return metrics;
}

}  // namespace

std::string market_label(MarketId market_id) {
    switch (market_id) {
        case MarketId::FOREX:
            return "Forex";
        case MarketId::NSE:
        case MarketId::BSE:
        case MarketId::INDIAN_INDICES:
            return "India";
        case MarketId::US_STOCKS:
            return "US Stocks";
        case MarketId::CRYPTO:
            return "Crypto";
        case MarketId::FUTURES:
            return "Futures";
        default:
            return "Unknown";
    }
}

std::string exchange_label(ExchangeId exchange_id) {
    switch (exchange_id) {
        case ExchangeId::FOREX_VIRTUAL:
            return "Forex";
        case ExchangeId::NSE:
            return "NSE";
        case ExchangeId::BSE:
            return "BSE";
        case ExchangeId::NASDAQ:
            return "NASDAQ";
        case ExchangeId::NYSE:
            return "NYSE";
        case ExchangeId::CME:
            return "CME";
        case ExchangeId::CRYPTO_VENUE:
            return "Crypto";
        case ExchangeId::DUKASCOPY_CFD:
            return "Dukascopy CFD";
        default:
            return "Unknown";
    }
}

std::string quantity_unit_tooltip(QuantityUnit unit) {
    switch (unit) {
        case QuantityUnit::LOT:
            return "Lots express Forex position size; one standard lot uses the displayed contract size.";
        case QuantityUnit::SHARE:
            return "Shares are whole equity units unless the active product explicitly supports fractions.";
        case QuantityUnit::CONTRACT:
            return "Contracts use the quantity step and multiplier defined by the active instrument.";
        case QuantityUnit::COIN:
            return "Coins use the precision and minimum quantity defined by the active instrument.";
        case QuantityUnit::TOKEN:
            return "Tokens use the precision and minimum quantity defined by the active instrument.";
        default:
            return "Quantity follows the unit specification supplied by the active instrument.";
    }
}

TradeUiProjection TradeUiProjection::from_metadata(const Instrument& instrument, const TradingProduct& trading_product,
                                                   const TradeUiAccountFigures& account) {
    const QuantitySpecification& quantity = trading_product.quantity_specification_for(instrument);
    const ContractSpecification contract =
        ContractSpecificationResolver().resolve(instrument, &trading_product, &quantity);
    const QuantityUnit unit = instrument.quantity_unit();

    TradeUiProjection projection;
    projection.symbol = instrument.symbol().empty() ? instrument.instrument_id() : instrument.symbol();
    projection.product_name =
        trading_product.display_name().empty() ? std::string("Unknown Product") : trading_product.display_name();
    projection.product_symbol =
        projection.symbol.empty() ? projection.product_name : projection.product_name + " / " + projection.symbol;
    projection.market = market_label(instrument.market_id());
    projection.exchange = exchange_label(instrument.exchange_id());
    projection.quantity_label = capitalised_words(quantity.display_suffix().empty() ? std::string(core::enum_text(unit))
                                                                                    : quantity.display_suffix());
    projection.quantity_tooltip = quantity_unit_tooltip(unit);
    projection.quantity_minimum = quantity.minimum().to_float();
    projection.quantity_maximum =
        quantity.maximum() ? quantity.maximum()->to_float() : (unit == QuantityUnit::LOT ? 100.0 : 1000000000.0);
    projection.quantity_step = quantity.step().to_float();
    projection.quantity_precision = quantity.decimal_precision();
    projection.quantity_supports_fraction = quantity.supports_fraction();
    projection.price = PricePresentation::from_metadata(instrument);
    projection.account_currency = trade_ui_projection_upper_ascii(account.account_currency);
    if (projection.account_currency.empty()) {
        projection.account_currency = "USD";
    }
    projection.account_capital = account_capital_presentation(trading_product);
    projection.metrics = unit == QuantityUnit::LOT
                             ? lot_metrics(instrument, contract, projection.account_currency, account)
                             : other_metrics(instrument, trading_product, projection.exchange,
                                             projection.account_capital, projection.account_currency, account);
    return projection;
}

std::string TradeUiProjection::format_quantity(const QuantityInput& value) const {
    const PositionQuantity quantity(value);
    return core::format_fixed(quantity.to_float(), std::max(0, quantity_precision));
}

std::string TradeUiProjection::format_price(const std::optional<PriceInput>& value) const {
    return value ? price.format(*value) : std::string();
}

std::string TradeUiProjection::format_money(const PriceInput& value) const {
    return format_account_money(value, account_currency);
}

}  // namespace tav::instruments
