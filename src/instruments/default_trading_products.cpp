// instruments/default_trading_products.cpp
#include "instruments/default_trading_products.hpp"

#include <string>

namespace tav::instruments {

using ProductCapability = TradingProductCapability;
using core::InstrumentType;
using core::Json;
using core::MarketId;

namespace {

ProductCapabilities leveraged() {
    return ProductCapabilities({ProductCapability::OVERNIGHT, ProductCapability::LEVERAGE, ProductCapability::MARGIN, ProductCapability::STOP_ORDER, ProductCapability::LIMIT_ORDER, ProductCapability::TRAILING_STOP,
                                ProductCapability::PENDING_ORDER, ProductCapability::HEDGING, ProductCapability::FRACTIONAL_QUANTITY, ProductCapability::FINANCING, ProductCapability::BROKERAGE});
}

enum class CashKind { DELIVERY, INTRADAY, MARGIN_FUNDED };

ProductCapabilities cash(CashKind kind) {
    std::set<ProductCapability> supported{ProductCapability::STOP_ORDER, ProductCapability::LIMIT_ORDER, ProductCapability::PENDING_ORDER, ProductCapability::NETTING,
                          ProductCapability::BROKERAGE,  ProductCapability::TAXES,       ProductCapability::SETTLEMENT,    ProductCapability::AUCTION};
    if (kind != CashKind::INTRADAY) {
        supported.insert(ProductCapability::OVERNIGHT);
    }
    if (kind == CashKind::MARGIN_FUNDED) {
        supported.insert(ProductCapability::MARGIN);
        supported.insert(ProductCapability::LEVERAGE);
    }
    return ProductCapabilities(std::move(supported));
}

Json policy_engine_metadata(const std::string& execution_id, const std::string& lifecycle_id) {
    return Json{{"execution_policy", "phase215_policy_engine"},
                {"execution_policy_id", execution_id},
                {"lifecycle_policy_id", lifecycle_id}};
}

Json legacy_forex_metadata(const char* execution_id) {
    return Json{{"execution_policy", "legacy_forex_v1"},
                {"execution_policy_id", execution_id},
                {"lifecycle_policy_id", "FOREX_STANDARD_LIFECYCLE"}};
}

TradingProduct forex(const char* id, const char* name, const char* execution_id) {
    return TradingProduct(id, name, TradingProductCategory::FOREX, "1.0", {MarketId::FOREX},
                          {InstrumentType::CURRENCY_PAIR}, leveraged(), legacy_forex_metadata(execution_id),
                          forex_quantity_specification());
}

TradingProduct cash_equity(const std::string& id, const char* name, MarketId market, CashKind kind) {
    return TradingProduct(id, name, TradingProductCategory::CASH_EQUITY, "1.0", {market},
                          {InstrumentType::EQUITY, InstrumentType::ETF}, cash(kind),
                          policy_engine_metadata(id + "_EXECUTION", id + "_LIFECYCLE"),
                          share_quantity_specification());
}

//! The standard CFD's policies and profiles, which the US stocks CFD shares.
Json cfd_standard_metadata() {
    return Json{{"trading_policy_id", "CFD_STANDARD_POLICY"},
                {"execution_policy", "phase215_policy_engine"},
                {"execution_policy_id", "CFD_STANDARD_EXECUTION"},
                {"lifecycle_policy_id", "CFD_STANDARD_LIFECYCLE"},
                {"margin_profile_id", "CFD_STANDARD_MARGIN"},
                {"charge_profile_id", "CFD_STANDARD_CHARGES"},
                {"tax_profile_id", "CFD_STANDARD_TAXES"},
                {"financing_profile_id", "CFD_STANDARD_FINANCING"}};
}

TradingProduct cfd_standard() {
    Json metadata = cfd_standard_metadata();
    QuantitySpecification lots(core::Decimal("0.01"), std::nullopt, core::Decimal("0.01"), 2, true, 2, "lots",
                               Json{{"quantity_unit", "lot"}, {"source", "instrument_contract_metadata"}});
    return TradingProduct("CFD_STANDARD", "CFD Standard", TradingProductCategory::CFD, "1.0",
                          {MarketId::FOREX, MarketId::UNKNOWN},
                          {InstrumentType::COMMODITY, InstrumentType::INDEX, InstrumentType::UNKNOWN}, leveraged(),
                          std::move(metadata), std::move(lots));
}

//! US stocks, funds and indices as contracts for difference: long or short with
//! leverage, in whole shares or index units, on the CFD policies, margin and
//! charges, so no US exchange rules (settlement, pattern-day limits) are modelled.
TradingProduct us_stocks_cfd() {
    Json metadata = cfd_standard_metadata();
    std::set<ProductCapability> supported = leveraged().supported();
    supported.erase(ProductCapability::FRACTIONAL_QUANTITY);
    return TradingProduct("US_STOCKS_CFD", "US Stocks CFD", TradingProductCategory::CFD, "1.0",
                          {MarketId::US_STOCKS}, {InstrumentType::EQUITY, InstrumentType::ETF, InstrumentType::INDEX},
                          ProductCapabilities(std::move(supported)), std::move(metadata),
                          share_quantity_specification());
}

}  // namespace

std::vector<TradingProduct> default_trading_products() {
    std::vector<TradingProduct> products;
    products.reserve(13);
    products.push_back(forex("FOREX_STANDARD", "Forex Standard", "FOREX_STANDARD_EXECUTION"));
    products.push_back(forex("FOREX_MICRO", "Forex Micro", "FOREX_STANDARD_EXECUTION"));
    products.push_back(forex("FOREX_ECN", "Forex ECN", "FOREX_ECN_EXECUTION"));
    products.push_back(cfd_standard());
    products.push_back(cash_equity("NSE_DELIVERY", "NSE Delivery", MarketId::NSE, CashKind::DELIVERY));
    products.push_back(cash_equity("NSE_MIS", "NSE Intraday (MIS)", MarketId::NSE, CashKind::INTRADAY));
    products.push_back(cash_equity("NSE_MTF", "NSE MTF", MarketId::NSE, CashKind::MARGIN_FUNDED));
    products.push_back(cash_equity("BSE_DELIVERY", "BSE Delivery", MarketId::BSE, CashKind::DELIVERY));
    products.push_back(cash_equity("BSE_MIS", "BSE Intraday (MIS)", MarketId::BSE, CashKind::INTRADAY));
    products.push_back(cash_equity("BSE_MTF", "BSE MTF", MarketId::BSE, CashKind::MARGIN_FUNDED));
    products.emplace_back("CRYPTO_SPOT", "Crypto Spot", TradingProductCategory::CRYPTO_SPOT, "1.0",
                          std::vector<MarketId>{MarketId::CRYPTO}, std::vector<InstrumentType>{InstrumentType::CRYPTO},
                          ProductCapabilities({ProductCapability::OVERNIGHT, ProductCapability::FRACTIONAL_QUANTITY}),
                          policy_engine_metadata("CRYPTO_SPOT_EXECUTION", "CRYPTO_SPOT_LIFECYCLE"),
                          crypto_quantity_specification());
    products.emplace_back("FUTURES_CONTRACT", "Futures Contract", TradingProductCategory::FUTURE, "1.0",
                          std::vector<MarketId>{MarketId::FUTURES},
                          std::vector<InstrumentType>{InstrumentType::FUTURE},
                          ProductCapabilities({ProductCapability::EXPIRY, ProductCapability::MARGIN, ProductCapability::PENDING_ORDER}),
                          policy_engine_metadata("FUTURES_GENERIC_EXECUTION", "FUTURES_GENERIC_LIFECYCLE"),
                          contract_quantity_specification());
    products.push_back(us_stocks_cfd());
    return products;
}

TradingProductRegistry default_trading_product_registry() { return TradingProductRegistry(default_trading_products()); }

Instrument legacy_forex_instrument(std::string_view symbol) {
    InstrumentFields fields;
    fields.instrument_id = std::string(symbol);
    fields.symbol = std::string(symbol);
    fields.market_id = MarketId::FOREX;
    fields.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    fields.instrument_type = InstrumentType::CURRENCY_PAIR;
    fields.currency = symbol.size() >= 6 ? std::string(symbol.substr(symbol.size() - 3)) : std::string();
    fields.calendar_id = "forex_utc_sun21_fri23";
    fields.calendar_version = "legacy";
    fields.timezone_name = "UTC";
    fields.quantity_unit = QuantityUnit::LOT;
    fields.quantity_specification = forex_quantity_specification();
    return Instrument(std::move(fields));
}

}  // namespace tav::instruments
