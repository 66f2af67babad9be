// instruments/FrozenInternalRateSource.hpp
//
// The rate source of an internal session context: only the manifest's
// datasets, each read with its own observation policy. A tick container's
// last tick is carried forward up to the registered coverage end and never
// beyond; a candle's open price is known from the candle's open time on.
// Tick stores stay open and candle tables in memory for the whole session.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instruments/HistoricalRateSource.hpp"
#include "instruments/InternalConversionDataset.hpp"
#include "instruments/historical_rate_lookup.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::instruments {

class FrozenInternalRateSource : public HistoricalRateSource {
public:
    explicit FrozenInternalRateSource(const std::vector<InternalConversionDataset>& datasets);

    //! ConversionContextError for a pair that is not a supported pair.
    [[nodiscard]] std::optional<HistoricalRateObservation> latest_at_or_before(
        std::string_view pair, core::UtcTimeNs replay_timestamp) override;

    //! Closes the tick stores and forgets the candle tables.
    void close() noexcept;

private:
    struct Dataset {
        std::string path;  //!< absolute, resolved
        bool tick = false;
        std::optional<core::UtcTimeNs> coverage_end;
    };

    std::map<std::string, std::vector<Dataset>, std::less<>> by_pair_;
    std::map<std::string, std::unique_ptr<storage::VAZAStreamingTickStore>, std::less<>> stores_;
    std::map<std::string, PriceTable, std::less<>> tables_;
};

}  // namespace tav::instruments
