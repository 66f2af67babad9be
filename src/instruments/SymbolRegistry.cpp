// instruments/SymbolRegistry.cpp
#include "instruments/SymbolRegistry.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/symbol_library.hpp"

namespace tav::instruments {

namespace {

std::string symbol_registry_ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

//! The zero byte ends each key of a search text; a query without one can
//! therefore only match inside a single key.
constexpr char KEY_END = '\0';

std::string search_text_of(const CanonicalSymbol& symbol) {
    std::string text;
    symbol.for_each_searched_value([&text](std::string_view value) {
        if (!value.empty()) {
            text += normalize_lookup_key(value);
            text.push_back(KEY_END);
        }
    });
    return text;
}

bool search_text_matches(const std::string& search_text, const std::string& query) {
    if (query.find(KEY_END) == std::string::npos) {
        return search_text.find(query) != std::string::npos;
    }
    // A query holding the separator itself is compared key by key.
    std::size_t begin = 0;
    while (begin < search_text.size()) {
        const std::size_t end = search_text.find(KEY_END, begin);
        const std::string_view key(search_text.data() + begin, end - begin);
        if (key.find(query) != std::string_view::npos) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

}  // namespace

struct SymbolRegistry::SearchIndex {
    std::string text;               //!< every row's search text, in row order
    std::vector<std::size_t> ends;  //!< where each row's text ends in `text`
    std::vector<const Entry*> rows;  //!< id order
};

void SymbolRegistry::SearchCache::reset() noexcept {
    const std::lock_guard lock(mutex_);
    index_.reset();
}

std::shared_ptr<const SymbolRegistry::SearchIndex> SymbolRegistry::SearchCache::get(
    const std::map<std::string, Entry, std::less<>>& entries) const {
    const std::lock_guard lock(mutex_);
    if (!index_) {
        auto index = std::make_shared<SearchIndex>();
        std::size_t size = 0;
        for (const auto& [id, entry] : entries) {
            size += entry.search_text.size();
        }
        index->text.reserve(size);
        index->ends.reserve(entries.size());
        index->rows.reserve(entries.size());
        for (const auto& [id, entry] : entries) {
            index->text += entry.search_text;
            index->ends.push_back(index->text.size());
            index->rows.push_back(&entry);
        }
        index_ = std::move(index);
    }
    return index_;
}

SymbolRegistry::SymbolRegistry(std::vector<CanonicalSymbol> symbols) {
    for (auto& symbol : symbols) {
        register_symbol(std::move(symbol));
    }
}

void SymbolRegistry::validate(const CanonicalSymbol& symbol) {
    if (normalize_symbol_id(symbol.symbol_id).empty()) {
        throw core::ValueError("Canonical symbol ID is required.");
    }
    if (symbol.metadata.display_name.empty()) {
        throw core::ValueError("Symbol display name is required.");
    }
    // The fields are typed, so only a value cast from outside the enumeration can fail here.
    if (core::enum_text(symbol.metadata.market_id).empty()) {
        throw core::ValueError("Symbol market_id must be a MarketId.");
    }
    if (core::enum_text(symbol.metadata.exchange_id).empty()) {
        throw core::ValueError("Symbol exchange_id must be an ExchangeId.");
    }
    if (core::enum_text(symbol.metadata.instrument_type).empty()) {
        throw core::ValueError("Symbol instrument_type must be an InstrumentType.");
    }
}

SymbolRef SymbolRegistry::register_symbol(CanonicalSymbol symbol) {
    validate(symbol);
    std::string id = normalize_symbol_id(symbol.symbol_id);
    symbol.symbol_id = id;
    symbol.metadata.symbol = id;
    if (symbol.metadata.internal_identifier.empty()) {
        symbol.metadata.internal_identifier = id;
    }

    Entry fresh;
    fresh.symbol = std::make_shared<const CanonicalSymbol>(std::move(symbol));
    fresh.search_text = search_text_of(*fresh.symbol);
    fresh.currency_upper = symbol_registry_ascii_upper(fresh.symbol->currency());
    for (const auto& mapping : fresh.symbol->provider_mappings) {
        fresh.provider_keys.push_back(mapping.normalized_provider());
    }

    search_cache_.reset();
    auto found = entries_.find(id);
    if (found != entries_.end()) {
        drop_keys(id, found->second);
        found->second = std::move(fresh);
    } else {
        found = entries_.emplace(id, std::move(fresh)).first;
    }
    index(found->first, found->second);
    return found->second.symbol;
}

SymbolRef SymbolRegistry::remove(std::string_view symbol_id) {
    const auto found = entries_.find(normalize_symbol_id(symbol_id));
    if (found == entries_.end()) {
        return nullptr;
    }
    search_cache_.reset();
    drop_keys(found->first, found->second);
    SymbolRef removed = std::move(found->second.symbol);
    entries_.erase(found);
    return removed;
}

void SymbolRegistry::drop_keys(const std::string& id, Entry& entry) {
    // Only the keys this registration wrote can point at its id; those it has
    // since lost to another symbol are left to their new owner.
    const auto drop = [&id](auto& index, const auto& key) {
        const auto hit = index.find(key);
        if (hit != index.end() && hit->second == id) {
            index.erase(hit);
        }
    };
    for (const auto& key : entry.display_keys_written) {
        drop(display_index_, key);
    }
    for (const auto& key : entry.alias_keys_written) {
        drop(alias_index_, key);
    }
    for (const auto& key : entry.provider_keys_written) {
        drop(provider_index_, key);
    }
    entry.display_keys_written.clear();
    entry.alias_keys_written.clear();
    entry.provider_keys_written.clear();
}

void SymbolRegistry::index(const std::string& id, Entry& entry) {
    const CanonicalSymbol& symbol = *entry.symbol;
    const auto write = [&id](auto& index, auto& written, auto key) {
        index.insert_or_assign(key, id);
        written.push_back(std::move(key));
    };
    const auto alias = [&](std::string_view value) {
        std::string key = normalize_lookup_key(value);
        if (!key.empty()) {
            write(alias_index_, entry.alias_keys_written, std::move(key));
        }
    };

    if (std::string key = normalize_lookup_key(symbol.display_name()); !key.empty()) {
        write(display_index_, entry.display_keys_written, std::move(key));
    }
    alias(symbol.symbol_id);
    alias(symbol.metadata.internal_identifier);
    for (const auto& keyword : symbol.metadata.search_keywords) {
        alias(keyword);
    }
    for (std::size_t i = 0; i < symbol.provider_mappings.size(); ++i) {
        const std::string& provider = entry.provider_keys[i];
        for (auto& key : symbol.provider_mappings[i].lookup_keys()) {
            write(provider_index_, entry.provider_keys_written, std::make_pair(provider, key));
            write(alias_index_, entry.alias_keys_written, std::move(key));
        }
    }
}

SymbolRef SymbolRegistry::at_id(const std::string* id) const {
    if (id == nullptr) {
        return nullptr;
    }
    const auto found = entries_.find(*id);
    return found == entries_.end() ? nullptr : found->second.symbol;
}

SymbolRef SymbolRegistry::get(std::string_view symbol_id) const {
    SymbolRef symbol = find(symbol_id);
    if (!symbol) {
        throw core::KeyError("Unknown symbol: " + std::string(symbol_id));
    }
    return symbol;
}

SymbolRef SymbolRegistry::find(std::string_view symbol_id) const {
    const auto found = entries_.find(normalize_symbol_id(symbol_id));
    return found == entries_.end() ? nullptr : found->second.symbol;
}

SymbolRef SymbolRegistry::find_by_display_name(std::string_view name) const {
    const auto hit = display_index_.find(normalize_lookup_key(name));
    return at_id(hit == display_index_.end() ? nullptr : &hit->second);
}

SymbolRef SymbolRegistry::find_by_alias(std::string_view alias) const {
    const std::string key = normalize_lookup_key(alias);
    if (const auto hit = alias_index_.find(key); hit != alias_index_.end()) {
        return at_id(&hit->second);
    }
    const auto hit = display_index_.find(key);
    return at_id(hit == display_index_.end() ? nullptr : &hit->second);
}

SymbolRef SymbolRegistry::find_by_provider(std::string_view provider_id, std::string_view provider_symbol) const {
    const auto hit =
        provider_index_.find(std::make_pair(normalize_lookup_key(provider_id), normalize_lookup_key(provider_symbol)));
    return at_id(hit == provider_index_.end() ? nullptr : &hit->second);
}

template <class Keep>
std::vector<SymbolRef> SymbolRegistry::collect(Keep&& keep) const {
    std::vector<SymbolRef> out;
    for (const auto& [id, entry] : entries_) {
        if (keep(entry)) {
            out.push_back(entry.symbol);
        }
    }
    return out;
}

std::vector<SymbolRef> SymbolRegistry::find_by_market(const core::EnumOrText<core::MarketId>& market) const {
    const core::MarketId wanted = normalize_market_id(market);
    return collect([wanted](const Entry& e) { return e.symbol->market_id() == wanted; });
}

std::vector<SymbolRef> SymbolRegistry::find_by_exchange(const core::EnumOrText<core::ExchangeId>& exchange) const {
    const core::ExchangeId wanted = normalize_exchange_id(exchange);
    return collect([wanted](const Entry& e) { return e.symbol->exchange_id() == wanted; });
}

std::vector<SymbolRef> SymbolRegistry::find_by_instrument(const core::EnumOrText<core::InstrumentType>& type) const {
    const core::InstrumentType wanted = normalize_instrument_type(type);
    return collect([wanted](const Entry& e) { return e.symbol->instrument_type() == wanted; });
}

std::vector<SymbolRef> SymbolRegistry::find_by_currency(std::string_view currency) const {
    const std::string wanted = symbol_registry_ascii_upper(core::trim_ascii(currency));
    return collect([&wanted](const Entry& e) { return e.currency_upper == wanted; });
}

std::vector<SymbolRef> SymbolRegistry::search(const SymbolQuery& query) const {
    const std::string text = normalize_lookup_key(query.text);
    const std::optional<core::MarketId> market =
        query.market_id ? std::optional(normalize_market_id(query.market_id)) : std::nullopt;
    const std::optional<core::ExchangeId> exchange =
        query.exchange_id ? std::optional(normalize_exchange_id(query.exchange_id)) : std::nullopt;
    const std::optional<core::InstrumentType> type =
        query.instrument_type ? std::optional(normalize_instrument_type(query.instrument_type)) : std::nullopt;
    const std::optional<std::string> currency =
        query.currency.empty() ? std::nullopt : std::optional(symbol_registry_ascii_upper(core::trim_ascii(query.currency)));
    const std::optional<std::string> provider =
        query.provider_id.empty() ? std::nullopt : std::optional(normalize_lookup_key(query.provider_id));
    const std::optional<SymbolStatus> status =
        query.status ? std::optional(normalize_symbol_status(query.status)) : std::nullopt;

    const auto passes_filters = [&](const Entry& e) {
        const CanonicalSymbol& s = *e.symbol;
        if ((market && s.market_id() != *market) || (exchange && s.exchange_id() != *exchange) ||
            (type && s.instrument_type() != *type) || (currency && e.currency_upper != *currency)) {
            return false;
        }
        if (provider) {
            bool any = false;
            for (const auto& key : e.provider_keys) {
                any = any || key == *provider;
            }
            if (!any) {
                return false;
            }
        }
        return !status || s.status() == *status;
    };

    std::vector<SymbolRef> out;
    if (text.empty()) {
        for (const auto& [id, entry] : entries_) {
            if (passes_filters(entry)) {
                out.push_back(entry.symbol);
            }
        }
        return out;
    }
    const std::shared_ptr<const SearchIndex> index = search_cache_.get(entries_);
    if (text.find(KEY_END) != std::string::npos) {
        for (const Entry* entry : index->rows) {
            if (search_text_matches(entry->search_text, text) && passes_filters(*entry)) {
                out.push_back(entry->symbol);
            }
        }
        return out;
    }
    // A query without the separator matches inside one row's keys only: find
    // each occurrence, take its row, and go on from that row's end.
    const std::string_view all(index->text);
    std::size_t row = 0;
    for (std::size_t at = all.find(text); at != std::string_view::npos; at = all.find(text, index->ends[row++])) {
        row = static_cast<std::size_t>(std::upper_bound(index->ends.begin() + static_cast<std::ptrdiff_t>(row),
                                                        index->ends.end(), at) -
                                       index->ends.begin());
        if (passes_filters(*index->rows[row])) {
            out.push_back(index->rows[row]->symbol);
        }
    }
    return out;
}

std::vector<SymbolRef> SymbolRegistry::symbols() const {
    return collect([](const Entry&) { return true; });
}

SymbolRegistry SymbolRegistry::from_instrument_specifications(
    const std::vector<InstrumentSpecification>& specifications) {
    SymbolRegistry registry;
    for (const auto& specification : specifications) {
        registry.register_symbol(symbol_from_instrument_specification(specification));
    }
    return registry;
}

SymbolRegistry SymbolRegistry::from_dukascopy_config(const core::Json& config) {
    SymbolRegistry registry;
    if (!config.is_object()) {
        throw core::TypeError("Provider instrument configuration must be a JSON object.");
    }
    for (const auto& [symbol, entry] : config.items()) {
        registry.register_symbol(symbol_from_instrument_specification(specification_from_config(symbol, entry)));
    }
    return registry;
}

}  // namespace tav::instruments
