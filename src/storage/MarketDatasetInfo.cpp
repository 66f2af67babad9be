// storage/MarketDatasetInfo.cpp
#include "storage/MarketDatasetInfo.hpp"

#include "storage/market_data_library.hpp"

namespace tav::storage {

std::string MarketDatasetInfo::display_type() const {
    return dataset_type == "tick" ? "Tick Data" : "Candle Data";
}

std::string MarketDatasetInfo::available_history() const { return start_date + " -> " + end_date; }

std::vector<CoverageSegment> MarketDatasetInfo::held_segments() const {
    if (!coverage_segments.empty()) {
        return coverage_segments;
    }
    const auto first = read_coverage_day(start_date);
    const auto last = read_coverage_day(end_date);
    if (!first || !last || *last < *first) {
        return {};
    }
    return {CoverageSegment{*first, *last}};
}

std::string MarketDatasetInfo::storage_used() const { return format_storage_used(storage_bytes); }

std::string MarketDatasetInfo::replay_mode() const {
    return dataset_type == "tick" ? "Tick Replay" : "Candle Replay";
}

}  // namespace tav::storage
