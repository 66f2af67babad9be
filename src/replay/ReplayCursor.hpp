// replay/ReplayCursor.hpp
//
// The one tick cursor of tick replay, independent of the file format. It holds
// no position of its own: the store owns the position, the cursor forwards,
// combines and checks. On top of the store it adds a look at the previous tick
// that does not move, rewind and fast-forward, a start test, and snapshots of
// position and statistics. The caller opens the store before wrapping it; the
// cursor never opens or closes it.
//
// Raw ranges come back as a span into the cursor's own buffer, valid until the
// next raw-range call; the buffer keeps its capacity, so repeated ranges of
// similar size do not allocate.
//
// GUI thread only; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "replay/ReplayTickStore.hpp"
#include "replay/ReplayTickStoreAdapter.hpp"

namespace tav::replay {

struct CursorPosition {
    std::optional<std::int64_t> global_tick_index;
    std::optional<std::int64_t> chunk_id;
    std::optional<std::int64_t> chunk_tick_index;

    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

struct CursorStatistics {
    bool is_open = false;
    std::int64_t total_ticks = 0;
    std::int64_t chunk_count = 0;
    std::optional<std::int64_t> current_tick_index;
    std::optional<std::int64_t> current_chunk_id;
    std::optional<std::int64_t> current_chunk_tick_index;
    bool is_start = false;
    bool is_end = false;

    friend bool operator==(const CursorStatistics&, const CursorStatistics&) = default;
};

class ReplayCursor {
public:
    //! Wraps an open store. Throws ValueError for a null store.
    explicit ReplayCursor(std::unique_ptr<ReplayTickStore> store);

    //! A cursor over any store offering the cursor operations; `store` must outlive the cursor.
    template <TickCursorStore Store>
    [[nodiscard]] static ReplayCursor over(Store& store) {
        return ReplayCursor(make_replay_tick_store(store));
    }

    [[nodiscard]] ReplayTickStore& store() const noexcept { return *store_; }

    [[nodiscard]] storage::Tick current_tick() const { return store_->current_tick(); }
    storage::Tick next_tick() { return store_->next_tick(); }
    storage::Tick previous_tick() { return store_->previous_tick(); }
    [[nodiscard]] storage::Tick peek_next() const { return store_->peek_next(); }
    //! Forwarded; takes no statistics snapshot.
    [[nodiscard]] std::int64_t current_index() const { return store_->current_index(); }

    //! Absent when the store has no raw ranges; empty at the end of the stream.
    [[nodiscard]] std::optional<RawTickRange> peek_raw_before(std::int64_t timestamp_ms);
    [[nodiscard]] std::optional<RawTickRange> consume_raw_before(std::int64_t timestamp_ms);

    //! The tick before the current one, position unchanged. BeginningOfStream
    //! "ReplayCursor is already at the beginning." when unpositioned or on tick 0.
    [[nodiscard]] storage::Tick peek_previous();

    [[nodiscard]] bool has_next() const { return store_->has_next(); }
    [[nodiscard]] bool has_previous() const { return store_->has_previous(); }
    [[nodiscard]] bool is_end() const { return store_->is_end(); }

    storage::Tick seek_timestamp(core::UtcTimeNs timestamp) { return store_->seek_timestamp(timestamp); }
    storage::Tick seek_tick(std::int64_t global_tick_index) { return store_->seek_tick(global_tick_index); }
    storage::Tick seek_chunk(std::int64_t chunk_id) { return store_->seek_chunk(chunk_id); }

    //! Positions on tick 0; InvalidSeek "Cannot rewind an empty ReplayCursor.".
    storage::Tick rewind();
    //! Positions on the last tick; InvalidSeek "Cannot fast-forward an empty ReplayCursor.".
    storage::Tick fast_forward();
    void reset() { store_->reset(); }

    //! True when the store is empty or positioned on tick 0 (unpositioned over ticks is not the start).
    [[nodiscard]] bool is_start() const;
    [[nodiscard]] CursorPosition position() const;
    //! One store snapshot plus is_start and is_end (both false for a closed store).
    [[nodiscard]] CursorStatistics statistics() const;

private:
    std::unique_ptr<ReplayTickStore> store_;
    RawTickBuffer raw_;
};

}  // namespace tav::replay
