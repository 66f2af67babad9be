// indicators/IndicatorLibraryRegistry.hpp
//
// The entries of the indicator library menu, by type, with the listings and
// the ranked search the menu shows. The process-wide registry is built once
// from the built-in entries and not changed afterwards. Listings and search
// skip invisible entries. Entry addresses stay valid for the registry's life.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indicators/IndicatorLibraryEntry.hpp"

namespace tav::indicators {

class IndicatorLibraryRegistry {
public:
    IndicatorLibraryRegistry() = default;
    //! Registers the entries in order (the first error stops and propagates).
    explicit IndicatorLibraryRegistry(std::vector<IndicatorLibraryEntry> entries);

    //! ValueError "Indicator library entry already registered: <type>" for a
    //! known type, "Unknown indicator family: ['A', 'B']" for families outside
    //! KNOWN_FAMILIES; nothing is registered then.
    void register_entry(IndicatorLibraryEntry entry);

    //! KeyError for an unknown type.
    [[nodiscard]] const IndicatorLibraryEntry& entry(std::string_view indicator_type) const;
    [[nodiscard]] const IndicatorLibraryEntry* find(std::string_view indicator_type) const noexcept;
    //! A registered, visible entry of that type, or null.
    [[nodiscard]] const IndicatorLibraryEntry* find_visible(std::string_view indicator_type) const noexcept;

    //! The visible entries (of `family` when given), by order, then case-folded name.
    [[nodiscard]] std::vector<const IndicatorLibraryEntry*> entries(
        std::optional<std::string_view> family = std::nullopt) const;
    //! The visible matches of `query`: those whose type or name begins with the
    //! trimmed, case-folded query first, then by order, then case-folded name.
    [[nodiscard]] std::vector<const IndicatorLibraryEntry*> search(std::string_view query) const;
    //! As `search`, into `out` (cleared first), for a caller that reuses one buffer.
    void search_into(std::string_view query, std::vector<const IndicatorLibraryEntry*>& out) const;

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<std::unique_ptr<const IndicatorLibraryEntry>> entries_;
    //! The visible entries in listing order, kept sorted as entries arrive.
    std::vector<const IndicatorLibraryEntry*> listing_;
    std::map<std::string, const IndicatorLibraryEntry*, std::less<>> by_type_;
};

//! The twenty-four built-in entries, all visible.
[[nodiscard]] std::vector<IndicatorLibraryEntry> builtin_indicator_library_entries();

//! The process-wide registry of the built-in entries.
[[nodiscard]] const IndicatorLibraryRegistry& indicator_library_registry();

}  // namespace tav::indicators
