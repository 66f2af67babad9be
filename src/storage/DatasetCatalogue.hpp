// storage/DatasetCatalogue.hpp
//
// The records of a discovery, and the questions asked of them: which records
// belong to a symbol, what a symbol's provider covers, and what a download of
// a period still has to fetch. Only healthy records add coverage.
//
// Symbols compare trimmed and upper-cased; providers compare exactly, case
// included ("dukascopy" finds nothing of "Dukascopy").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/DatasetCoverage.hpp"
#include "storage/DatasetRecord.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {

inline constexpr int CATALOGUE_VERSION = 1;
inline constexpr std::string_view DEFAULT_CATALOGUE_PROVIDER = "Dukascopy";

class DatasetCatalogue {
public:
    DatasetCatalogue() = default;
    //! Keeps the records in the order given.
    explicit DatasetCatalogue(std::vector<DatasetRecord> records) : records_(std::move(records)) {}

    [[nodiscard]] const std::vector<DatasetRecord>& records() const noexcept { return records_; }

    //! The records of `symbol` (and of exactly `provider`, when given), in catalogue order.
    [[nodiscard]] std::vector<DatasetRecord> records_for(std::string_view symbol,
                                                         std::optional<std::string_view> provider = std::nullopt) const;
    //! The merged healthy segments of the symbol's records from `provider`.
    [[nodiscard]] DatasetCoverage coverage_for(std::string_view symbol,
                                               std::string_view provider = DEFAULT_CATALOGUE_PROVIDER) const;
    //! What a download of [start, end] still has to fetch. ValueError "Coverage
    //! end must be greater than or equal to start." for an end before the start,
    //! "Invalid timestamp: ..." for an unreadable one.
    [[nodiscard]] DownloadPlan plan_missing(std::string_view symbol, const TimeValue& start, const TimeValue& end,
                                            std::string_view provider = DEFAULT_CATALOGUE_PROVIDER) const;

    //! {"version": 1, "generated_at": now, whole seconds, "+00:00", "records": [...]}.
    [[nodiscard]] core::Json to_dict() const;
    //! As to_dict, generated at `generated_at` (cut to whole seconds).
    [[nodiscard]] core::Json to_dict(core::UtcTime generated_at) const;

private:
    std::vector<DatasetRecord> records_;
};

//! `symbol` trimmed and upper-cased (ASCII), as the catalogue compares symbols.
[[nodiscard]] std::string normalized_catalogue_symbol(std::string_view symbol);

}  // namespace tav::storage
