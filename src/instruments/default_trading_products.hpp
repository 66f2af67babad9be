// instruments/default_trading_products.hpp
//
// The built-in trading products and the instrument the trade engine starts
// with before any dataset is active.
#pragma once

#include <string_view>
#include <vector>

#include "instruments/Instrument.hpp"
#include "instruments/TradingProduct.hpp"
#include "instruments/TradingProductRegistry.hpp"

namespace tav::instruments {

//! The thirteen built-in products, version "1.0", each with its own quantity
//! rules: FOREX_STANDARD, FOREX_MICRO, FOREX_ECN, CFD_STANDARD, NSE_DELIVERY,
//! NSE_MIS, NSE_MTF, BSE_DELIVERY, BSE_MIS, BSE_MTF, CRYPTO_SPOT,
//! FUTURES_CONTRACT, US_STOCKS_CFD (US equities, funds and indices).
[[nodiscard]] std::vector<TradingProduct> default_trading_products();
//! A fresh registry of `default_trading_products()`.
[[nodiscard]] TradingProductRegistry default_trading_product_registry();

//! A forex pair on the virtual forex exchange in lots, under the legacy forex
//! calendar ("forex_utc_sun21_fri23", version "legacy") in UTC, without price
//! grid; the currency is the last three characters of a symbol of six or more.
[[nodiscard]] Instrument legacy_forex_instrument(std::string_view symbol = "EURUSD");

}  // namespace tav::instruments
