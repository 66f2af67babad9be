// providers/indian_market_provider/IndianSymbolTranslator.cpp

#include "providers/indian_market_provider/IndianSymbolTranslator.hpp"

#include <utility>

#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"
#include "providers/indian_market_provider/IndianTradingCalendar.hpp"

namespace tav::providers::indian {

const std::vector<std::pair<std::string, std::string>>& default_symbol_alias_table() {
    static const std::vector<std::pair<std::string, std::string>> table{
        {"RELIANCE", "RELIANCE"}, {"TCS", "TCS"},          {"SBIN", "SBIN"},     {"INFY", "INFY"},
        {"NIFTY50", "NIFTY 50"},  {"BANKNIFTY", "NIFTY BANK"}, {"SENSEX", "SENSEX"},
    };
    return table;
}

std::map<std::string, std::string> default_symbol_aliases() {
    const auto& table = default_symbol_alias_table();
    return {table.begin(), table.end()};
}

IndianSymbolTranslator::IndianSymbolTranslator(std::shared_ptr<IndianSymbolAdapter> adapter,
                                               const std::map<std::string, std::string>& aliases)
    : adapter_(std::move(adapter)) {
    for (const auto& [id, symbol] : aliases.empty() ? default_symbol_aliases() : aliases) {
        aliases_[instruments::normalize_symbol_id(id)] = symbol;
    }
}

std::string IndianSymbolTranslator::exchange_symbol(std::string_view canonical_symbol_id,
                                                    const core::EnumOrText<core::ExchangeId>& exchange_id) const {
    const std::string id = instruments::normalize_symbol_id(canonical_symbol_id);
    if (adapter_) {
        return adapter_->translate_symbol(id, normalize_exchange(exchange_id));
    }
    const auto alias = aliases_.find(id);
    return alias != aliases_.end() ? alias->second : id;
}

std::string IndianSymbolTranslator::provider_symbol(std::string_view canonical_symbol_id,
                                                    const core::EnumOrText<core::ExchangeId>& exchange_id) const {
    std::string symbol = exchange_symbol(canonical_symbol_id, exchange_id);
    if (adapter_) {
        return adapter_->provider_symbol(symbol, normalize_exchange(exchange_id));
    }
    return symbol;
}

instruments::CanonicalSymbol canonical_indian_symbol(std::string_view symbol_id, const IndianSymbolOptions& options) {
    const std::string id = instruments::normalize_symbol_id(symbol_id);
    const core::ExchangeId exchange = normalize_exchange(options.exchange_id);
    const std::string display_name = options.display_name.empty() ? id : options.display_name;
    const std::string provider_symbol = options.provider_symbol.empty() ? id : options.provider_symbol;

    instruments::SymbolMetadata metadata;
    metadata.symbol = id;
    metadata.internal_identifier = id;
    metadata.display_name = display_name;
    metadata.market_id = market_for_exchange(exchange);
    metadata.exchange_id = exchange;
    metadata.currency = "INR";
    metadata.instrument_type = options.instrument_type.value_or(instrument_type_for_symbol(id));
    metadata.tick_size = 0.05;
    metadata.lot_size = 1.0;
    metadata.trading_session = "india_equity_regular";
    metadata.trading_calendar = IndianTradingCalendar::calendar_id(exchange);
    metadata.price_precision = 2;
    metadata.volume_precision = 0;
    metadata.preferred_provider = options.provider_id;
    metadata.provider_symbol = provider_symbol;
    metadata.provider_symbols = {{options.provider_id, provider_symbol}};
    metadata.search_keywords = {id, display_name, std::string(core::enum_text(exchange))};

    instruments::SymbolProviderMapping mapping;
    mapping.provider_id = options.provider_id;
    mapping.provider_symbol = provider_symbol;
    return instruments::CanonicalSymbol{
        .symbol_id = id, .metadata = std::move(metadata), .provider_mappings = {std::move(mapping)}};
}

}  // namespace tav::providers::indian
