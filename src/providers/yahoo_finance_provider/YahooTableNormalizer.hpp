// providers/yahoo_finance_provider/YahooTableNormalizer.hpp
//
// A Yahoo chart table turned into the OHLCV dataset of one window. Rows are
// checked one by one: a row with a missing time, a value that is no finite
// number, a negative price or volume, or a high/low that does not bound the
// other prices is rejected and counted, never failing the window. Identical
// repeated bars are dropped; two different bars at one time fail it.
// Times without a zone are Indian wall-clock times.
#pragma once

#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "storage/HistoricalDataRequest.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/UniversalDataset.hpp"
#include "providers/yahoo_finance_provider/YahooChartTable.hpp"

namespace tav::providers::yahoo {

struct YahooNormalizedWindow {
    storage::UniversalDataset dataset;
    //! candles_received, candles_accepted, rows_rejected, duplicates_removed,
    //! conflicting_duplicates, suspected_gaps, warnings, adjustment_policy.
    storage::MetadataMap statistics;
    std::vector<std::string> warnings;
};

//! The empty dataset of a window request with every Yahoo metadata key.
[[nodiscard]] storage::UniversalDataset yahoo_dataset(const storage::HistoricalDataRequest& request,
                                                      const std::string& ticker);

//! Throws YahooProviderError (malformed_response, conflicting_duplicate) and,
//! when `token` is cancelled between rows, ProviderRuntimeCancelled.
[[nodiscard]] YahooNormalizedWindow normalize_yahoo_table(const std::optional<YahooChartTable>& table,
                                                          const storage::HistoricalDataRequest& request,
                                                          const std::string& ticker,
                                                          const core::CancellationToken* token = nullptr);

//! The instant of a time; one without a zone is Indian wall-clock time.
[[nodiscard]] core::UtcTime indian_instant(storage::RecordTimestamp time);

//! ISO text of an instant in Indian time with its offset ("2024-01-02T09:15:00+05:30").
[[nodiscard]] std::string kolkata_iso_text(core::UtcTime instant);

}  // namespace tav::providers::yahoo
