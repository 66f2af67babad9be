// instruments/symbol_library.hpp
//
// The canonical symbol registry in one include, with the free operations its
// builders and filters use: the lenient reading of identifiers and statuses
// and the canonical symbol of an instrument specification.
#pragma once

#include <optional>

#include "core/EnumText.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/CanonicalSymbol.hpp"  // IWYU pragma: export
#include "instruments/InstrumentSpecification.hpp"
#include "instruments/SymbolRegistry.hpp"  // IWYU pragma: export

namespace tav::instruments {

//! Lenient parses: a member as it is, its exact value text, else `UNKNOWN` (no aliases apply).
[[nodiscard]] core::MarketId normalize_market_id(const std::optional<core::EnumOrText<core::MarketId>>& value) noexcept;
[[nodiscard]] core::ExchangeId normalize_exchange_id(
    const std::optional<core::EnumOrText<core::ExchangeId>>& value) noexcept;
[[nodiscard]] core::InstrumentType normalize_instrument_type(
    const std::optional<core::EnumOrText<core::InstrumentType>>& value) noexcept;

//! The canonical symbol of a specification: its symbol metadata with the
//! provider aliases and a search-keyword list (symbol, display name, market,
//! exchange, currency, instrument type, aliases), status "active", the
//! specification's market definition, and one mapping per provider symbol.
[[nodiscard]] CanonicalSymbol symbol_from_instrument_specification(const InstrumentSpecification& specification);

}  // namespace tav::instruments
