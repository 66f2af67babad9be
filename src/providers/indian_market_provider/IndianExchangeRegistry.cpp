// providers/indian_market_provider/IndianExchangeRegistry.cpp

#include "providers/indian_market_provider/IndianExchangeRegistry.hpp"

#include <utility>

#include "core/Errors.hpp"

namespace tav::providers::indian {

std::vector<IndianExchangeDefinition> default_indian_exchanges() {
    return {
        IndianExchangeDefinition{.exchange_id = core::ExchangeId::NSE,
                                 .display_name = "National Stock Exchange of India",
                                 .market_id = core::MarketId::NSE},
        IndianExchangeDefinition{
            .exchange_id = core::ExchangeId::BSE, .display_name = "BSE Limited", .market_id = core::MarketId::BSE},
    };
}

IndianExchangeRegistry::IndianExchangeRegistry(const std::vector<IndianExchangeDefinition>& exchanges) {
    for (auto& exchange : exchanges.empty() ? default_indian_exchanges() : exchanges) {
        register_exchange(exchange);
    }
}

const IndianExchangeDefinition& IndianExchangeRegistry::register_exchange(IndianExchangeDefinition exchange) {
    const std::string key(core::enum_text(exchange.exchange_id));
    return exchanges_.insert_or_assign(key, std::move(exchange)).first->second;
}

const IndianExchangeDefinition& IndianExchangeRegistry::get(
    const core::EnumOrText<core::ExchangeId>& exchange_id) const {
    const auto it = exchanges_.find(core::enum_text(normalize_exchange(exchange_id)));
    if (it == exchanges_.end()) {
        throw core::KeyError("Unsupported Indian exchange: " + std::string(exchange_id.text()));
    }
    return it->second;
}

std::vector<IndianExchangeDefinition> IndianExchangeRegistry::all() const {
    std::vector<IndianExchangeDefinition> result;
    result.reserve(exchanges_.size());
    for (const auto& [key, exchange] : exchanges_) {
        result.push_back(exchange);
    }
    return result;
}

}  // namespace tav::providers::indian
