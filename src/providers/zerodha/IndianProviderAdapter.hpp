// providers/zerodha/IndianProviderAdapter.hpp
//
// What the Indian-market provider asks of a broker adapter: one historical
// candle call per window, translated to the exchange's terms, besides the
// symbol names of IndianSymbolAdapter. An adapter offers a session and an
// instrument list by also deriving from the interfaces below (browser login
// through the provider contract's own); the provider asks for each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "core/UtcTime.hpp"
#include "providers/indian_market_provider/IndianSymbolTranslator.hpp"
#include "providers/provider_sdk/Secret.hpp"
#include "providers/zerodha/InstrumentMasterCache.hpp"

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

//! A broker session the provider opens, forgets and ends.
class IndianAdapterSession {
public:
    virtual ~IndianAdapterSession() = default;
    virtual void authenticate(const SecretMap& values) = 0;
    //! Forgets the session without telling the broker.
    virtual void disconnect() = 0;
    //! False when the broker did not confirm the end of the session.
    [[nodiscard]] virtual bool logout() = 0;
};

//! The broker's instrument list.
class IndianAdapterInstruments {
public:
    virtual ~IndianAdapterInstruments() = default;
    virtual std::shared_ptr<const zerodha::InstrumentMasterSnapshot> ensure_instrument_master(bool force = false) = 0;
    [[nodiscard]] virtual zerodha::InstrumentMasterStatus instrument_master_status() const = 0;
    [[nodiscard]] virtual std::vector<zerodha::InstrumentMasterRecord> instruments() const = 0;
    //! A limit of 0 means 50.
    [[nodiscard]] virtual std::vector<zerodha::InstrumentMasterRecord> search_instruments(
        std::string_view query = {}, std::optional<core::ExchangeId> exchange = std::nullopt,
        std::string_view segment = {}, int limit = 50) const = 0;
    [[nodiscard]] virtual std::optional<zerodha::InstrumentMasterRecord> instrument_for_symbol(
        std::string_view canonical_symbol_id, core::ExchangeId exchange) const = 0;
};

}  // namespace tav::providers::indian
