// storage/MarketDatasetInfo.hpp
//
// One logical dataset of the market-data library as the repository lists it:
// what it holds (symbol, kind, timeframe, days), where it came from, what its
// metadata file says about its market and volume, and the files it is made of.
// A plain record: listings build fresh ones every time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "storage/CoverageSegments.hpp"

namespace tav::storage {

//! The provider of a dataset file whose metadata names none, and which no
//! import or download of this program wrote: a file the user put in the
//! library by hand.
inline constexpr std::string_view LOCAL_FILE_PROVIDER = "Local file";

struct MarketDatasetInfo {
    std::string symbol;
    //! "candle" or "tick".
    std::string dataset_type;
    //! A candle timeframe such as "M1", or "Tick".
    std::string timeframe;
    //! YYYY-MM-DD.
    std::string start_date;
    std::string end_date;
    std::string provider;
    //! The dataset's file; for a merged dataset the component chosen as canonical.
    std::string path;
    //! Size on disk, summed over the components.
    std::int64_t storage_bytes = 0;
    //! Modification time, ISO 8601 in UTC to the second.
    std::string last_updated = "Never";
    std::string market_id = "unknown";
    std::string exchange_id = "unknown";
    std::string timezone_name = "UTC";
    std::string instrument_type = "unknown";
    std::string currency;
    std::optional<double> tick_size;
    std::optional<int> price_precision;
    bool volume_available = false;
    std::string volume_semantics = "unavailable";
    std::string volume_quality = "unknown";
    std::string volume_source_field;
    //! The stored replay instrument context (a JSON object), when the metadata has one.
    std::optional<core::Json> replay_instrument_context;
    //! Every file of the dataset, ordered by start date, end date and path.
    std::vector<std::string> component_paths;
    //! The days held, when they are not one span from start_date to end_date:
    //! the segments the candle file records, or those its files join into
    //! (see CoverageSegments.hpp). Empty for a dataset without a gap.
    std::vector<CoverageSegment> coverage_segments;

    //! "Tick Data" for tick datasets, "Candle Data" otherwise.
    [[nodiscard]] std::string display_type() const;
    //! "START -> END".
    [[nodiscard]] std::string available_history() const;
    //! coverage_segments, else one segment from start_date to end_date; none
    //! when those dates are missing or unreadable.
    [[nodiscard]] std::vector<CoverageSegment> held_segments() const;
    //! The size in units of 1024 bytes with two decimals ("1.50 MB").
    [[nodiscard]] std::string storage_used() const;
    //! "Tick Replay" for tick datasets, "Candle Replay" otherwise.
    [[nodiscard]] std::string replay_mode() const;

    bool operator==(const MarketDatasetInfo&) const = default;
};

}  // namespace tav::storage
