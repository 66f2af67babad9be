// replay/TickBootstrapContext.hpp
//
// The finished candles before the start of a tick replay over a VAZA
// container, with what the backward chunk walk read to build them. Made by
// bounded_tick_context (replay/bounded_tick_context.hpp); immutable once made,
// so it is shared between threads through a pointer to const.
#pragma once

#include <cstdint>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"

namespace tav::replay {

struct TickBootstrapContext {
    //! time (bucket start, UTC), open, high, low, close (mid prices), volume;
    //! oldest first, at most the wanted count, the start tick's bucket never among them.
    core::CandleSeries candles;
    //! Global index of the first tick at or after the requested start.
    std::int64_t start_tick_index = 0;
    //! The chunk holding that tick.
    std::int64_t seek_chunk = 0;
    //! The oldest chunk the walk read.
    std::int64_t context_chunk = 0;
    std::int64_t chunks_loaded = 0;
    std::int64_t ticks_loaded = 0;
    //! Ticks read times the record size.
    std::int64_t bytes_loaded = 0;
    //! The header's tick count and the number of index records.
    std::int64_t total_ticks = 0;
    std::int64_t total_chunks = 0;
    //! Start of the first and end of the last index record.
    core::UtcTimeNs dataset_start{};
    core::UtcTimeNs dataset_end{};
    //! Time of the first candle, or the replay start when there is none.
    core::UtcTimeNs context_start{};
    //! Time of the first replay tick.
    core::UtcTimeNs replay_start{};
    //! True when a read budget stopped the walk before the wanted count or the
    //! file's start was reached: the candles are complete but fewer.
    bool budget_exhausted = false;
};

}  // namespace tav::replay
