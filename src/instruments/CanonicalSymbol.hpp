// instruments/CanonicalSymbol.hpp
//
// One instrument as the system names it: the canonical id of the system's own,
// the provider-neutral metadata, and for each data provider the name, aliases
// and opaque id under which that provider knows it. Providers translate to and
// from these ids; they never define them.
//
// Two normal forms are used throughout. The canonical id drops surrounding
// blanks and every "/", "_" and space and is upper case ("eur/usd" is
// "EURUSD"); the lookup key is the same text in lower case. Other characters,
// such as "-" and ".", stay.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "instruments/SymbolMetadata.hpp"

namespace tav::instruments {

enum class SymbolStatus { ACTIVE, INACTIVE };

}  // namespace tav::instruments

namespace tav::core {

template <>
struct EnumText<instruments::SymbolStatus> {
    static constexpr std::string_view TYPE_NAME = "SymbolStatus";
    static constexpr std::array<std::pair<instruments::SymbolStatus, std::string_view>, 2> VALUES{{
        {instruments::SymbolStatus::ACTIVE, "active"},
        {instruments::SymbolStatus::INACTIVE, "inactive"},
    }};
};

}  // namespace tav::core

namespace tav::instruments {

//! The canonical id of a text: trimmed, upper case, without "/", "_" and spaces.
[[nodiscard]] std::string normalize_symbol_id(std::string_view text);
//! The canonical id in lower case: the key every lookup compares.
[[nodiscard]] std::string normalize_lookup_key(std::string_view text);
//! A member as it is, the member whose value text is exactly the text, else
//! `INACTIVE` (for a missing value too).
[[nodiscard]] SymbolStatus normalize_symbol_status(const std::optional<core::EnumOrText<SymbolStatus>>& value) noexcept;

//! How one provider knows an instrument.
struct SymbolProviderMapping {
    std::string provider_id;
    std::string provider_symbol;  //!< the provider's name for the instrument
    std::vector<std::string> aliases;
    std::string provider_specific_id;  //!< opaque to the system; looked up, never searched
    std::map<std::string, std::string> metadata;

    //! The lookup key of `provider_id`.
    [[nodiscard]] std::string normalized_provider() const;
    //! Lookup keys of the provider symbol, the provider-specific id and each
    //! alias, in that order, leaving out those that are empty.
    [[nodiscard]] std::vector<std::string> lookup_keys() const;

    bool operator==(const SymbolProviderMapping&) const = default;
};

struct CanonicalSymbol {
    std::string symbol_id;
    SymbolMetadata metadata;
    std::vector<SymbolProviderMapping> provider_mappings;

    //! The metadata's display name, or the symbol id when that is empty.
    [[nodiscard]] const std::string& display_name() const noexcept;
    [[nodiscard]] core::MarketId market_id() const noexcept { return metadata.market_id; }
    [[nodiscard]] core::ExchangeId exchange_id() const noexcept { return metadata.exchange_id; }
    [[nodiscard]] core::InstrumentType instrument_type() const noexcept { return metadata.instrument_type; }
    [[nodiscard]] const std::string& currency() const noexcept { return metadata.currency; }
    //! The metadata's status text; a text that names no status is `INACTIVE`.
    [[nodiscard]] SymbolStatus status() const noexcept;

    //! Whether the text's lookup key occurs inside the lookup key of the id,
    //! display name, description, internal identifier, a search keyword or a
    //! mapping's provider symbol or alias. An empty key matches every symbol.
    [[nodiscard]] bool matches_text(std::string_view text) const;

    //! Calls `visit(value)` for each value `matches_text` searches, in that order
    //! (empty ones included; the caller skips them).
    template <class Visit>
    void for_each_searched_value(Visit&& visit) const {
        visit(std::string_view(symbol_id));
        visit(std::string_view(display_name()));
        visit(std::string_view(metadata.description));
        visit(std::string_view(metadata.internal_identifier));
        for (const auto& keyword : metadata.search_keywords) {
            visit(std::string_view(keyword));
        }
        for (const auto& mapping : provider_mappings) {
            visit(std::string_view(mapping.provider_symbol));
            for (const auto& alias : mapping.aliases) {
                visit(std::string_view(alias));
            }
        }
    }
};

}  // namespace tav::instruments
