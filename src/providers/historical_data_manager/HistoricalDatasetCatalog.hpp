// providers/historical_data_manager/HistoricalDatasetCatalog.hpp
//
// The manager's in-memory view of the user's datasets: one entry per dataset
// id, listed in id order. It owns no file; every refresh builds a new one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/historical_data_manager/HistoricalDatasetRecords.hpp"

namespace tav::providers {

class HistoricalDatasetCatalog {
public:
    //! Registers each entry in order; a later entry replaces an earlier one with the same id.
    HistoricalDatasetCatalog() = default;
    explicit HistoricalDatasetCatalog(std::vector<HistoricalDatasetMetadata> entries);

    //! Stores (or replaces) the entry under its id and returns it;
    //! core::ValueError "Dataset ID is required." for an empty id.
    const HistoricalDatasetMetadata& register_dataset(HistoricalDatasetMetadata dataset);
    std::optional<HistoricalDatasetMetadata> remove(std::string_view dataset_id);
    //! core::KeyError "Unknown dataset: {dataset_id}".
    [[nodiscard]] const HistoricalDatasetMetadata& get(std::string_view dataset_id) const;
    [[nodiscard]] const HistoricalDatasetMetadata* find(std::string_view dataset_id) const;
    //! Every entry in id order.
    [[nodiscard]] std::vector<HistoricalDatasetMetadata> all() const;
    //! The entries passing every set filter, in id order. Query values are
    //! trimmed; entry values are compared as stored.
    [[nodiscard]] std::vector<HistoricalDatasetMetadata> query(const DatasetQuery& query = {}) const;
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
    std::map<std::string, HistoricalDatasetMetadata, std::less<>> entries_;
};

}  // namespace tav::providers
