// providers/zerodha/IndianProviderAdapter.hpp
//
// What the Indian-market provider asks of a broker adapter: one historical
// candle call per window, translated to the exchange's terms, besides the
// symbol names of IndianSymbolAdapter. Login, session and instrument
// operations are offered through the provider contract's optional interfaces.
#pragma once

#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/UtcTime.hpp"
#include "providers/indian_market_provider/IndianSymbolTranslator.hpp"

namespace tav::providers::indian {

//! One window of a historical request, in the exchange's terms. Both bounds inclusive.
struct IndianProviderRequest {
    std::string provider_id{};
    core::ExchangeId exchange_id = core::ExchangeId::NSE;
    std::string exchange_symbol{};
    //! As a rule "NSE:RELIANCE".
    std::string provider_symbol{};
    //! The record type's text value ("ohlcv", "tick", ...).
    std::string data_type = "ohlcv";
    //! As the user chose it ("1m", "M5", "D1").
    std::string timeframe{};
    core::UtcTime start_datetime{};
    core::UtcTime end_datetime{};
    core::MarketId market_id = core::MarketId::NSE;
    //! The request's options; "continuous" and "oi" are read.
    core::Json metadata = core::Json::object();
};

struct IndianProviderResponse {
    IndianProviderRequest request;
    //! Candle rows: timestamp text, open, high, low, close, volume, metadata.
    std::vector<core::Json> rows{};
    std::vector<std::string> warnings{};
    std::vector<std::string> errors{};
    core::Json metadata = core::Json::object();
};

class IndianProviderAdapter : public IndianSymbolAdapter {
public:
    [[nodiscard]] virtual const std::string& adapter_id() const = 0;
    [[nodiscard]] virtual IndianProviderResponse fetch_historical_data(const IndianProviderRequest& request) = 0;
};

}  // namespace tav::providers::indian
