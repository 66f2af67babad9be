// instruments/symbol_library.cpp
#include "instruments/symbol_library.hpp"

namespace tav::instruments {

namespace {

template <core::LenientTextEnum E>
E lenient(const std::optional<core::EnumOrText<E>>& value) noexcept {
    if (!value) {
        return E::UNKNOWN;
    }
    return value->member().value_or(E::UNKNOWN);
}

}  // namespace

core::MarketId normalize_market_id(const std::optional<core::EnumOrText<core::MarketId>>& value) noexcept {
    return lenient(value);
}

core::ExchangeId normalize_exchange_id(const std::optional<core::EnumOrText<core::ExchangeId>>& value) noexcept {
    return lenient(value);
}

core::InstrumentType normalize_instrument_type(
    const std::optional<core::EnumOrText<core::InstrumentType>>& value) noexcept {
    return lenient(value);
}

CanonicalSymbol symbol_from_instrument_specification(const InstrumentSpecification& specification) {
    SymbolMetadata metadata = specification.symbol_metadata();

    std::vector<std::string> aliases;
    for (const auto& [provider, provider_aliases] : metadata.provider_aliases) {
        aliases.insert(aliases.end(), provider_aliases.begin(), provider_aliases.end());
    }

    std::vector<std::string> keywords;
    const auto keyword = [&keywords](std::string_view value) {
        if (!value.empty()) {
            keywords.emplace_back(value);
        }
    };
    keyword(metadata.symbol);
    keyword(metadata.display_name);
    keyword(core::enum_text(metadata.market_id));
    keyword(core::enum_text(metadata.exchange_id));
    keyword(metadata.currency);
    keyword(core::enum_text(metadata.instrument_type));
    for (const auto& alias : aliases) {
        keyword(alias);
    }

    if (metadata.description.empty()) {
        metadata.description = specification.display_name.empty() ? specification.symbol : specification.display_name;
    }
    metadata.search_keywords = std::move(keywords);
    metadata.status = "active";
    metadata.market_definition = specification.market_definition;

    CanonicalSymbol symbol;
    for (const auto& [provider, provider_symbol] : metadata.provider_symbols) {
        SymbolProviderMapping mapping;
        mapping.provider_id = provider;
        mapping.provider_symbol = provider_symbol;
        if (const auto found = metadata.provider_aliases.find(provider); found != metadata.provider_aliases.end()) {
            mapping.aliases = found->second;
        }
        if (provider == metadata.preferred_provider) {
            mapping.provider_specific_id = metadata.provider_specific_id;
        }
        if (const auto found = metadata.provider_metadata.find(provider); found != metadata.provider_metadata.end()) {
            mapping.metadata = found->second;
        }
        symbol.provider_mappings.push_back(std::move(mapping));
    }
    symbol.symbol_id = metadata.symbol;
    symbol.metadata = std::move(metadata);
    return symbol;
}

}  // namespace tav::instruments
