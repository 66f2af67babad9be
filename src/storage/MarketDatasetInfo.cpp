// storage/MarketDatasetInfo.cpp
#include "storage/MarketDatasetInfo.hpp"

#include "storage/market_data_library.hpp"

namespace tav::storage {

std::string MarketDatasetInfo::display_type() const {
    return dataset_type == "tick" ? "Tick Data" : "Candle Data";
}

std::string MarketDatasetInfo::available_history() const { return start_date + " -> " + end_date; }

std::string MarketDatasetInfo::storage_used() const { return format_storage_used(storage_bytes); }

std::string MarketDatasetInfo::replay_mode() const {
    return dataset_type == "tick" ? "Tick Replay" : "Candle Replay";
}

}  // namespace tav::storage
