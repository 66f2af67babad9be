// providers/provider_sdk/ProviderSymbol.cpp
#include "providers/provider_sdk/ProviderSymbol.hpp"

namespace tav::providers {
namespace {

bool same_canonical(const std::optional<instruments::CanonicalSymbol>& a,
                    const std::optional<instruments::CanonicalSymbol>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->symbol_id == b->symbol_id && a->provider_mappings == b->provider_mappings);
}

}  // namespace

bool operator==(const ProviderSymbolSearchResult& a, const ProviderSymbolSearchResult& b) {
    return a.provider_symbol == b.provider_symbol && same_canonical(a.canonical_symbol, b.canonical_symbol) &&
           a.confidence == b.confidence && a.warnings == b.warnings && a.metadata == b.metadata;
}

}  // namespace tav::providers
