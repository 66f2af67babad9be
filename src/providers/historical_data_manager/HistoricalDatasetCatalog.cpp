// providers/historical_data_manager/HistoricalDatasetCatalog.cpp
#include "providers/historical_data_manager/HistoricalDatasetCatalog.hpp"

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"

namespace tav::providers {

HistoricalDatasetCatalog::HistoricalDatasetCatalog(std::vector<HistoricalDatasetMetadata> entries) {
    for (HistoricalDatasetMetadata& entry : entries) {
        register_dataset(std::move(entry));
    }
}

const HistoricalDatasetMetadata& HistoricalDatasetCatalog::register_dataset(HistoricalDatasetMetadata dataset) {
    if (dataset.dataset_id.empty()) {
        throw core::ValueError("Dataset ID is required.");
    }
    std::string id = dataset.dataset_id;
    return entries_.insert_or_assign(std::move(id), std::move(dataset)).first->second;
}

std::optional<HistoricalDatasetMetadata> HistoricalDatasetCatalog::remove(std::string_view dataset_id) {
    const auto found = entries_.find(dataset_id);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    HistoricalDatasetMetadata removed = std::move(found->second);
    entries_.erase(found);
    return removed;
}

const HistoricalDatasetMetadata& HistoricalDatasetCatalog::get(std::string_view dataset_id) const {
    if (const HistoricalDatasetMetadata* entry = find(dataset_id)) {
        return *entry;
    }
    throw core::KeyError("Unknown dataset: " + std::string(dataset_id));
}

const HistoricalDatasetMetadata* HistoricalDatasetCatalog::find(std::string_view dataset_id) const {
    const auto found = entries_.find(dataset_id);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<HistoricalDatasetMetadata> HistoricalDatasetCatalog::all() const {
    std::vector<HistoricalDatasetMetadata> entries;
    entries.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) {
        entries.push_back(entry);
    }
    return entries;
}

std::vector<HistoricalDatasetMetadata> HistoricalDatasetCatalog::query(const DatasetQuery& query) const {
    const std::string symbol = core::ascii_upper(core::trim_ascii(query.symbol_id));
    const auto lower_query = [](const std::string& text) { return core::ascii_lower(core::trim_ascii(text)); };
    const std::string market = lower_query(query.market_id);
    const std::string exchange = lower_query(query.exchange_id);
    const std::string provider = lower_query(query.provider_id);
    const std::string timeframe = lower_query(query.timeframe);
    const std::optional<std::string> data_type =
        query.data_type ? std::optional(normalize_data_type(*query.data_type)) : std::nullopt;
    const std::optional<DatasetStatus> status =
        query.status ? std::optional(normalize_status(*query.status)) : std::nullopt;
    const std::optional<CoverageHealth> health =
        query.coverage_health ? std::optional(normalize_coverage_health(*query.coverage_health)) : std::nullopt;

    std::vector<HistoricalDatasetMetadata> selected;
    for (const auto& [id, entry] : entries_) {
        const bool keep = (symbol.empty() || core::ascii_upper(entry.symbol_id) == symbol) &&
                          (market.empty() || core::ascii_lower(entry.market_id) == market) &&
                          (exchange.empty() || core::ascii_lower(entry.exchange_id) == exchange) &&
                          (provider.empty() || core::ascii_lower(entry.provider_id) == provider) &&
                          (!data_type || normalize_data_type(entry.data_type) == *data_type) &&
                          (timeframe.empty() || core::ascii_lower(entry.timeframe) == timeframe) &&
                          (!status || entry.status == *status) && (!health || entry.coverage.health == *health);
        if (keep) {
            selected.push_back(entry);
        }
    }
    return selected;
}

}  // namespace tav::providers
