// storage/TickStoreMetadata.hpp
//
// The description of one tick stream, built by its store when the stream is
// opened. Every field has a default so that a closed or empty store can hand
// out a record too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/UtcTime.hpp"

namespace tav::storage {

struct TickStoreMetadata {
    std::optional<std::string> symbol;
    //! "Tick" whenever a store builds the record.
    std::optional<std::string> timeframe;
    std::int64_t tick_count = 0;
    std::optional<core::UtcTimeNs> first_timestamp;
    std::optional<core::UtcTimeNs> last_timestamp;
    //! Decimal places of prices.
    std::optional<int> price_digits;
    //! "fixed" or "variable"; filled only by the in-memory store.
    std::optional<std::string> spread_mode;

    friend bool operator==(const TickStoreMetadata&, const TickStoreMetadata&) = default;
};

}  // namespace tav::storage
