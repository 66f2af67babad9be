// setup/BoundedTickContext.hpp
//
// The pre-start candles of a tick replay over a VAZA container, read without
// loading the file: the first tick at or after the start is found through the
// chunk index, then chunks are read backwards from that tick's chunk and only
// the ticks before the start tick's timeframe bucket are aggregated, until
// more candles than wanted exist (the earliest may be cut by the chunk edge)
// or the file begins. The forming bucket of the start tick is left to the
// replay's own candle builders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"

namespace tav::storage {
class DatasetSourceCoordinator;
}

namespace tav::setup {

struct BoundedTickContext {
    //! time, open, high, low, close (mid prices), volume; at most the wanted count.
    core::CandleSeries candles;
    //! The first tick at or after the start; total_ticks when every tick lies before it.
    std::int64_t start_tick_index = 0;
    std::optional<core::UtcTimeNs> start_tick_timestamp;
    std::int64_t seek_chunk = 0;
    std::int64_t earliest_chunk_read = 0;
    std::int64_t chunks_read = 0;
    std::int64_t ticks_read = 0;
    //! Chunk headers and records read, index and header excluded.
    std::uint64_t bytes_read = 0;
    std::uint64_t file_bytes = 0;
    std::int64_t total_ticks = 0;
    std::int64_t total_chunks = 0;
    //! First chunk's start and last chunk's end; nothing for an empty index.
    std::optional<core::UtcTimeNs> dataset_start;
    std::optional<core::UtcTimeNs> dataset_end;
    //! Time of the first context candle; nothing when there is none.
    std::optional<core::UtcTime> context_start;
};

//! Reads under a read lease of `coordinator` when one is given. Throws
//! core::ValueError "Tick context needs at least one candle." and
//! "Unsupported candle timeframe: {timeframe}", core::RuntimeError "Tick source
//! was republished while its context was read: {path}", and the reader's errors.
[[nodiscard]] BoundedTickContext bounded_tick_context(const std::filesystem::path& path, core::UtcTime replay_start,
                                                      std::string_view timeframe, int context_bars,
                                                      storage::DatasetSourceCoordinator* coordinator = nullptr);

}  // namespace tav::setup
