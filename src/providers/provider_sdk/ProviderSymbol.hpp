// providers/provider_sdk/ProviderSymbol.hpp
//
// Symbol search and resolution records: a provider-native symbol mapped to
// the simulator's canonical fields, a search request with its optional
// filters, a search hit and the outcome of resolving a canonical symbol.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "instruments/CanonicalSymbol.hpp"
#include "providers/provider_sdk/ProviderNormalizers.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers {

struct ProviderSymbol {
    std::string provider_id{};
    //! The symbol as the provider spells it.
    std::string provider_symbol{};
    std::string canonical_symbol_id{};
    storage::ExchangeIdValue exchange_id = core::ExchangeId::UNKNOWN;
    storage::MarketIdValue market_id = core::MarketId::UNKNOWN;
    InstrumentTypeValue instrument_type = core::InstrumentType::UNKNOWN;
    std::string currency{};
    std::string display_name{};
    //! The provider's internal identifier (an instrument token).
    std::string provider_specific_id{};
    std::vector<std::string> aliases{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderSymbol&) const = default;
};

//! Absent filters do not filter.
struct ProviderSymbolSearchRequest {
    std::string query{};
    std::optional<storage::MarketIdValue> market_id{};
    std::optional<storage::ExchangeIdValue> exchange_id{};
    std::optional<InstrumentTypeValue> instrument_type{};
    std::string currency{};
    //! The most results wanted.
    int limit = 50;
    storage::MetadataMap metadata{};

    bool operator==(const ProviderSymbolSearchRequest&) const = default;
};

struct ProviderSymbolSearchResult {
    ProviderSymbol provider_symbol{};
    //! A suggested canonical match.
    std::optional<instruments::CanonicalSymbol> canonical_symbol{};
    //! How sure the provider is of the match; 1.0 for an exact one.
    double confidence = 0.0;
    std::vector<std::string> warnings{};
    storage::MetadataMap metadata{};

    //! The canonical symbols compare by id and provider mappings.
    friend bool operator==(const ProviderSymbolSearchResult& a, const ProviderSymbolSearchResult& b);
};

struct ProviderSymbolResolution {
    std::string provider_id{};
    std::string canonical_symbol_id{};
    //! Absent whenever `resolved` is false.
    std::optional<ProviderSymbol> provider_symbol{};
    bool resolved = false;
    std::vector<std::string> warnings{};
    //! User-readable reasons why the symbol is not available.
    std::vector<std::string> errors{};
    storage::MetadataMap metadata{};

    bool operator==(const ProviderSymbolResolution&) const = default;
};

}  // namespace tav::providers
