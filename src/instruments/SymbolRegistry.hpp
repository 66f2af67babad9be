// instruments/SymbolRegistry.hpp
//
// The canonical symbols one provider or session knows, with the indexes that
// find them: by canonical id, by display name, by alias, and by a provider's
// own name. All four stay consistent after every change: no index entry ever
// points at an id that is not registered.
//
// A key shared by several symbols belongs to the one indexed last. Registering
// a symbol again under the same canonical id first drops every key of the old
// registration, and removing a symbol drops its keys; a key it had taken over
// from another symbol is then gone, not handed back.
//
// Symbols are handed out as shared, immutable records, so a caller may keep
// one after the registry changed. Every list is ordered by canonical id
// (plain character order). The registry takes no locks: its owner changes it
// only through `register_symbol` and `remove`.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "instruments/InstrumentSpecification.hpp"

namespace tav::instruments {

using SymbolRef = std::shared_ptr<const CanonicalSymbol>;

//! A search filter; a field takes part only when set (texts: when not empty).
//! Enumeration fields take a member or a text, which is parsed leniently.
struct SymbolQuery {
    SymbolQuery() = default;
    //! A plain text is the query's `text`; nothing is the empty text.
    SymbolQuery(std::string text_) : text(std::move(text_)) {}         // NOLINT(google-explicit-constructor)
    SymbolQuery(std::string_view text_) : text(text_) {}                // NOLINT(google-explicit-constructor)
    SymbolQuery(const char* text_) : text(text_ == nullptr ? "" : text_) {}  // NOLINT(google-explicit-constructor)
    SymbolQuery(std::nullopt_t) {}                                      // NOLINT(google-explicit-constructor)

    std::string text;
    std::optional<core::EnumOrText<core::MarketId>> market_id;
    std::optional<core::EnumOrText<core::ExchangeId>> exchange_id;
    std::optional<core::EnumOrText<core::InstrumentType>> instrument_type;
    std::string currency;
    std::string provider_id;
    std::optional<core::EnumOrText<SymbolStatus>> status;
};

class SymbolRegistry {
public:
    //! Registers each symbol in order. Throws as `register_symbol`.
    explicit SymbolRegistry(std::vector<CanonicalSymbol> symbols = {});

    //! Stores the symbol under its canonical id (its metadata's `symbol` becomes
    //! that id, an empty internal identifier too) and indexes it, replacing an
    //! earlier registration of the id with all its keys. Returns the stored copy.
    //! Throws core::ValueError as `validate`; a refused symbol changes nothing.
    //! (Named so because `register` is a reserved word.)
    SymbolRef register_symbol(CanonicalSymbol symbol);
    //! Drops the symbol and every index entry pointing at it; the removed symbol, or null.
    SymbolRef remove(std::string_view symbol_id);

    //! Throws core::KeyError "Unknown symbol: {symbol_id}" (the id as given).
    [[nodiscard]] SymbolRef get(std::string_view symbol_id) const;
    //! Null when the normalised id is not registered.
    [[nodiscard]] SymbolRef find(std::string_view symbol_id) const;
    [[nodiscard]] SymbolRef find_by_display_name(std::string_view name) const;
    //! The alias index, else the display index, at the alias's lookup key.
    [[nodiscard]] SymbolRef find_by_alias(std::string_view alias) const;
    [[nodiscard]] SymbolRef find_by_provider(std::string_view provider_id, std::string_view provider_symbol) const;

    //! The argument is parsed leniently ("NSE" is no market and so means unknown).
    [[nodiscard]] std::vector<SymbolRef> find_by_market(const core::EnumOrText<core::MarketId>& market) const;
    [[nodiscard]] std::vector<SymbolRef> find_by_exchange(const core::EnumOrText<core::ExchangeId>& exchange) const;
    [[nodiscard]] std::vector<SymbolRef> find_by_instrument(const core::EnumOrText<core::InstrumentType>& type) const;
    //! Trimmed and upper case against the symbol's currency in upper case.
    [[nodiscard]] std::vector<SymbolRef> find_by_currency(std::string_view currency) const;

    //! Every symbol passing each set filter, unranked, in id order. Walks every symbol.
    [[nodiscard]] std::vector<SymbolRef> search(const SymbolQuery& query) const;
    [[nodiscard]] std::vector<SymbolRef> symbols() const;
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

    //! Throws core::ValueError, tested in this order: "Canonical symbol ID is
    //! required.", "Symbol display name is required.", "Symbol market_id must be
    //! a MarketId.", "Symbol exchange_id must be an ExchangeId.", "Symbol
    //! instrument_type must be an InstrumentType.".
    static void validate(const CanonicalSymbol& symbol);

    //! `symbol_from_instrument_specification` of each, registered in order.
    [[nodiscard]] static SymbolRegistry from_instrument_specifications(
        const std::vector<InstrumentSpecification>& specifications);
    //! `specification_from_config` of each entry of a provider instrument
    //! configuration (symbol -> entry), in the configuration's order.
    [[nodiscard]] static SymbolRegistry from_dukascopy_config(const core::Json& config);

private:
    struct Entry {
        SymbolRef symbol;
        //! Lookup keys of every searched value, each ended by a zero byte.
        std::string search_text;
        //! Lookup keys of the mappings' providers, for the provider filter.
        std::vector<std::string> provider_keys;
        std::string currency_upper;
        // The keys this registration wrote; each is dropped on removal when it still points here.
        std::vector<std::string> display_keys_written;
        std::vector<std::string> alias_keys_written;
        std::vector<std::pair<std::string, std::string>> provider_keys_written;
    };

    // The searched keys of every symbol in id order, laid end to end, so that a
    // text query is one pass over one buffer. Built by the first search after a
    // change; a copied or changed registry starts without one.
    struct SearchIndex;
    class SearchCache {
    public:
        SearchCache() = default;
        SearchCache(const SearchCache&) noexcept {}
        SearchCache& operator=(const SearchCache&) noexcept {
            reset();
            return *this;
        }
        ~SearchCache() = default;

        void reset() noexcept;
        [[nodiscard]] std::shared_ptr<const SearchIndex> get(
            const std::map<std::string, Entry, std::less<>>& entries) const;

    private:
        mutable std::mutex mutex_;
        mutable std::shared_ptr<const SearchIndex> index_;
    };

    void drop_keys(const std::string& id, Entry& entry);
    void index(const std::string& id, Entry& entry);
    [[nodiscard]] SymbolRef at_id(const std::string* id) const;
    template <class Keep>
    [[nodiscard]] std::vector<SymbolRef> collect(Keep&& keep) const;

    std::map<std::string, Entry, std::less<>> entries_;
    std::unordered_map<std::string, std::string> display_index_;
    std::unordered_map<std::string, std::string> alias_index_;
    std::map<std::pair<std::string, std::string>, std::string> provider_index_;
    SearchCache search_cache_;
};

}  // namespace tav::instruments
