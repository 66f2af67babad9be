// replay/ReplayTickStoreAdapter.hpp
//
// Puts any tick store behind ReplayTickStore by forwarding the operations it
// offers under the contract's names. The file-backed stores offer them all
// (the VAZA store also its raw ranges); the in-memory store lacks the
// file-backed extras, which are derived here from its cursor contract: it is
// one chunk (chunk 0, none when empty), always open, and at its end when empty
// or on its last tick.
//
// The adapter refers to the store; the store must outlive it. It never opens
// or closes the store.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>

#include "replay/ReplayTickStore.hpp"
#include "storage/TickStoreErrors.hpp"
#include "storage/TimeValue.hpp"

namespace tav::replay {

//! The cursor contract every store offers.
template <class Store>
concept TickCursorStore = requires(Store& store, std::int64_t index) {
    { store.current_tick() } -> std::convertible_to<storage::Tick>;
    { store.next_tick() } -> std::convertible_to<storage::Tick>;
    { store.previous_tick() } -> std::convertible_to<storage::Tick>;
    { store.peek_next() } -> std::convertible_to<storage::Tick>;
    { store.has_next() } -> std::convertible_to<bool>;
    { store.has_previous() } -> std::convertible_to<bool>;
    { store.seek_index(index) } -> std::convertible_to<storage::Tick>;
    { store.current_index() } -> std::convertible_to<std::int64_t>;
    { store.total_ticks() } -> std::convertible_to<std::int64_t>;
    store.reset();
};

template <TickCursorStore Store>
class ReplayTickStoreAdapter final : public ReplayTickStore {
public:
    explicit ReplayTickStoreAdapter(Store& store) noexcept : store_(&store) {}

    [[nodiscard]] Store& store() const noexcept { return *store_; }

    [[nodiscard]] storage::Tick current_tick() const override { return store_->current_tick(); }
    storage::Tick next_tick() override { return store_->next_tick(); }
    storage::Tick previous_tick() override { return store_->previous_tick(); }
    [[nodiscard]] storage::Tick peek_next() const override { return store_->peek_next(); }
    [[nodiscard]] bool has_next() const override { return store_->has_next(); }
    [[nodiscard]] bool has_previous() const override { return store_->has_previous(); }

    storage::Tick seek_timestamp(core::UtcTimeNs timestamp) override {
        if constexpr (requires { store_->seek_timestamp(timestamp); }) {
            return store_->seek_timestamp(timestamp);
        } else {
            // An instant, never a bare number: the stores read bare numbers in different units.
            return store_->seek_timestamp(storage::TimeValue(timestamp));
        }
    }

    storage::Tick seek_tick(std::int64_t global_tick_index) override {
        if constexpr (requires { store_->seek_tick(global_tick_index); }) {
            return store_->seek_tick(global_tick_index);
        } else {
            return store_->seek_index(global_tick_index);
        }
    }

    storage::Tick seek_chunk(std::int64_t chunk_id) override {
        if constexpr (requires { store_->seek_chunk(chunk_id); }) {
            return store_->seek_chunk(chunk_id);
        } else {
            if (chunk_id != 0 || store_->total_ticks() == 0) {
                throw storage::InvalidSeek("Chunk ID out of range: " + std::to_string(chunk_id));
            }
            return store_->seek_index(0);
        }
    }

    [[nodiscard]] std::int64_t current_index() const override { return store_->current_index(); }
    [[nodiscard]] std::int64_t total_ticks() const override { return store_->total_ticks(); }
    void reset() override { store_->reset(); }

    [[nodiscard]] storage::StreamingTickStoreStatistics statistics() const override {
        if constexpr (requires { store_->statistics(); }) {
            return store_->statistics();
        } else {
            storage::StreamingTickStoreStatistics stats;
            stats.is_open = true;
            stats.total_ticks = store_->total_ticks();
            stats.chunk_count = stats.total_ticks > 0 ? 1 : 0;
            // Unpositioned and "on tick 0" look alike from has_next/has_previous alone.
            if (stats.total_ticks > 0 && (store_->has_previous() || !store_->has_next() || positioned())) {
                const std::int64_t index = store_->current_index();
                stats.current_tick_index = index;
                stats.current_chunk_id = 0;
                stats.current_chunk_tick_index = index;
            }
            return stats;
        }
    }

    [[nodiscard]] bool is_end() const override {
        if constexpr (requires { store_->is_end(); }) {
            return store_->is_end();
        } else {
            // Unpositioned over ticks always has a next tick.
            return store_->total_ticks() == 0 || !store_->has_next();
        }
    }

    [[nodiscard]] bool supports_raw_range() const noexcept override { return HAS_RAW_RANGE; }

    bool peek_raw_before(std::int64_t timestamp_ms, RawTickBuffer& out) override {
        if constexpr (HAS_RAW_RANGE) {
            store_->peek_raw_before(timestamp_ms, out);
            return true;
        } else {
            return false;
        }
    }

    bool consume_raw_before(std::int64_t timestamp_ms, RawTickBuffer& out) override {
        if constexpr (HAS_RAW_RANGE) {
            store_->consume_raw_before(timestamp_ms, out);
            return true;
        } else {
            return false;
        }
    }

private:
    static constexpr bool HAS_RAW_RANGE = requires(Store& store, std::int64_t ms, RawTickBuffer& out) {
        store.peek_raw_before(ms, out);
        store.consume_raw_before(ms, out);
    };

    [[nodiscard]] bool positioned() const {
        try {
            (void)store_->current_index();
            return true;
        } catch (const storage::InvalidSeek&) {
            return false;
        }
    }

    Store* store_;
};

//! An adapter over `store`, owned by the caller of the cursor it goes into.
template <TickCursorStore Store>
[[nodiscard]] std::unique_ptr<ReplayTickStore> make_replay_tick_store(Store& store) {
    return std::make_unique<ReplayTickStoreAdapter<Store>>(store);
}

}  // namespace tav::replay
