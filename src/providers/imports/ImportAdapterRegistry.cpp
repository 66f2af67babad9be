// providers/imports/ImportAdapterRegistry.cpp
#include "providers/imports/ImportAdapterRegistry.hpp"

#include <optional>
#include <tuple>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/HistDataImportAdapter.hpp"
#include "providers/imports/YahooFinanceCSVImportAdapter.hpp"

namespace tav::providers::imports {

namespace {

std::string normalized_id(std::string_view adapter_id) { return core::ascii_lower(core::trim_ascii(adapter_id)); }

}  // namespace

ImportAdapterRegistry::ImportAdapterRegistry(const std::vector<AdapterPointer>& adapters) {
    for (const auto& adapter : adapters) {
        register_adapter(adapter);
    }
}

void ImportAdapterRegistry::register_adapter(AdapterPointer adapter) {
    std::string id = normalized_id(adapter->adapter_id());
    adapters_.insert_or_assign(std::move(id), std::move(adapter));
}

ImportAdapterRegistry::AdapterPointer ImportAdapterRegistry::get(std::string_view adapter_id) const {
    const auto found = adapters_.find(normalized_id(adapter_id));
    if (found == adapters_.end()) {
        throw core::ValueError("Unsupported import adapter: " + std::string(adapter_id));
    }
    return found->second;
}

std::vector<ImportAdapterRegistry::AdapterPointer> ImportAdapterRegistry::all() const {
    std::vector<AdapterPointer> out;
    out.reserve(adapters_.size());
    for (const auto& [id, adapter] : adapters_) {
        out.push_back(adapter);
    }
    return out;
}

ImportFormatDetection ImportAdapterRegistry::detect(const ImportSource& source,
                                                    std::string_view override_adapter_id) const {
    if (!override_adapter_id.empty()) {
        std::optional<ImportFormatDetection> claim = get(override_adapter_id)->detect(source);
        if (!claim) {
            throw core::ValueError("Import adapter could not detect source: " + std::string(override_adapter_id));
        }
        return std::move(*claim);
    }
    std::optional<ImportFormatDetection> best;
    for (const auto& [id, adapter] : adapters_) {
        std::optional<ImportFormatDetection> claim = adapter->detect(source);
        if (!claim) {
            continue;
        }
        const auto key = [](const ImportFormatDetection& d) {
            return std::tuple(d.adapter_priority(), d.confidence, std::string_view(d.adapter_id));
        };
        if (!best || key(*claim) > key(*best)) {
            best = std::move(claim);
        }
    }
    if (!best) {
        throw core::ValueError("No import adapter recognized the selected source.");
    }
    return std::move(*best);
}

ImportAdapterRegistry default_import_adapter_registry() {
    return ImportAdapterRegistry({std::make_shared<HistDataImportAdapter>(),
                                  std::make_shared<YahooFinanceCSVImportAdapter>(),
                                  std::make_shared<CSVImportAdapter>()});
}

}  // namespace tav::providers::imports
