// storage/StreamingTickStoreStatistics.hpp
//
// A snapshot of a file-backed tick store's cursor and chunk cache, read by the
// replay cursor. A closed store reports is_open false, zero totals, no
// position and no cached chunks; the three position fields are also empty
// while the cursor is unpositioned.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tav::storage {

struct StreamingTickStoreStatistics {
    bool is_open = false;
    std::int64_t total_ticks = 0;
    std::int64_t chunk_count = 0;
    //! Global zero-based tick number of the cursor.
    std::optional<std::int64_t> current_tick_index;
    std::optional<std::int64_t> current_chunk_id;
    //! Zero-based place of the cursor within its chunk.
    std::optional<std::int64_t> current_chunk_tick_index;
    //! Chunks held by the decoded-chunk cache, least recently used first.
    std::vector<std::int64_t> cached_chunk_ids;

    friend bool operator==(const StreamingTickStoreStatistics&, const StreamingTickStoreStatistics&) = default;
};

}  // namespace tav::storage
