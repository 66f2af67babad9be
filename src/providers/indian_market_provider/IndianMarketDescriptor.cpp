// providers/indian_market_provider/IndianMarketDescriptor.cpp

#include "providers/indian_market_provider/IndianMarketDescriptor.hpp"

#include <utility>

namespace tav::providers::indian {

ProviderDescriptor indian_market_descriptor(std::string provider_id, std::string display_name, std::string version,
                                            AuthenticationTypeValue authentication_type) {
    using C = ProviderCapability;
    const core::Json exchanges = core::Json::array({"nse", "bse"});
    return ProviderDescriptor{
        .provider_id = std::move(provider_id),
        .display_name = std::move(display_name),
        .kind = ProviderKind::HISTORICAL_DOWNLOAD,
        .version = std::move(version),
        .capabilities = {.supported = {C::HISTORICAL_DOWNLOAD, C::INCREMENTAL_DOWNLOAD, C::TICK_DATA, C::OHLC, C::OHLCV,
                                       C::VOLUME_DATA, C::DIVIDENDS, C::SPLITS, C::CORPORATE_ACTIONS, C::AUTHENTICATION,
                                       C::RATE_LIMIT_HEADERS, C::EXACT_SYMBOL_LOOKUP, C::SYMBOL_SEARCH,
                                       C::REPLAY_ALLOWED},
                         .metadata = {{"exchange_coverage", exchanges},
                                      {"supports_corporate_action_metadata", true},
                                      {"trading_calendar", "exchange-resolved"}}},
        .supported_markets = {core::MarketId::NSE, core::MarketId::BSE, core::MarketId::INDIAN_INDICES,
                              core::MarketId::FUTURES},
        .supported_exchanges = {core::ExchangeId::NSE, core::ExchangeId::BSE},
        .supported_instrument_types = {core::InstrumentType::EQUITY, core::InstrumentType::INDEX,
                                       core::InstrumentType::FUTURE, core::InstrumentType::ETF},
        .supported_data_types = {storage::UniversalRecordType::TICK, storage::UniversalRecordType::OHLC,
                                 storage::UniversalRecordType::OHLCV},
        .supported_timeframes = {"tick", "1m", "M1", "5m", "15m", "30m", "1h", "D1", "W1", "MN1"},
        .status = ProviderStatus::EXPERIMENTAL,
        .authentication_type = std::move(authentication_type),
        .metadata = {{"framework", "indian_market_provider"},
                     {"abstract_provider", true},
                     {"fallback_provider", true},
                     {"exchange_coverage", exchanges},
                     {"session_support", core::Json::array({"pre_open", "regular", "post_close_metadata"})},
                     {"corporate_action_metadata",
                      core::Json::array({"split", "bonus", "dividend", "rights", "delisting", "merger"})},
                     {"request_translation", "HistoricalDataRequest -> IndianProviderRequest"}},
    };
}

}  // namespace tav::providers::indian
