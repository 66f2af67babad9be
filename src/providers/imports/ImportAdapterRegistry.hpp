// providers/imports/ImportAdapterRegistry.hpp
//
// The import adapters by id, and the choice of the adapter that owns a
// source: every adapter is asked, and the claim with the greatest (priority,
// confidence, adapter id) wins, so a specialised adapter (Yahoo CSV 100,
// HistData 50) always beats the generic CSV adapter (10). Built once, then
// only read, so one registry serves any number of sessions.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "providers/imports/ImportAdapter.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

class ImportAdapterRegistry {
public:
    using AdapterPointer = std::shared_ptr<const ImportAdapter>;

    ImportAdapterRegistry() = default;
    //! Registers the adapters in their order.
    explicit ImportAdapterRegistry(const std::vector<AdapterPointer>& adapters);

    //! Adds, or replaces the adapter of the same trimmed, lower-cased id.
    void register_adapter(AdapterPointer adapter);
    //! Throws core::ValueError "Unsupported import adapter: {adapter_id}".
    [[nodiscard]] AdapterPointer get(std::string_view adapter_id) const;
    //! Ordered by normalised id.
    [[nodiscard]] std::vector<AdapterPointer> all() const;

    //! The override adapter's claim (any case), else the best claim of all
    //! adapters. Throws core::ValueError "Import adapter could not detect
    //! source: {id}" or "No import adapter recognized the selected source.";
    //! an adapter's own error ends detection and propagates.
    [[nodiscard]] ImportFormatDetection detect(const ImportSource& source,
                                               std::string_view override_adapter_id = {}) const;

private:
    std::map<std::string, AdapterPointer, std::less<>> adapters_;
};

//! A new registry of HistData, Yahoo Finance CSV and generic CSV adapters.
[[nodiscard]] ImportAdapterRegistry default_import_adapter_registry();

}  // namespace tav::providers::imports
