// tests/storage/VectorTickStore.hpp
//
// A minimal store over a vector of ticks, for tests only: it shows that the
// cursor contract suite holds for a plain implementation of the interface.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "storage/TickStoreInterface.hpp"

namespace tav::storage::testing {

class VectorTickStore final : public TickStoreInterface {
public:
    explicit VectorTickStore(std::vector<Tick> ticks = {}) : loaded_(std::move(ticks)) {}

    void open(std::optional<std::filesystem::path> source = std::nullopt,
              const TickStoreOptions& options = {}) override {
        require_supported_options(options, {}, "Unsupported VectorTickStore open option(s)");
        if (source) {
            throw TickStoreError("VectorTickStore has no file sources.");
        }
        ticks_ = loaded_;
        position_ = -1;
    }
    void close() override {
        ticks_.clear();
        position_ = -1;
    }
    Tick current_tick() const override { return ticks_[static_cast<std::size_t>(current_index())]; }
    Tick next_tick() override {
        const Tick tick = peek_next();
        ++position_;
        return tick;
    }
    Tick peek_next() const override {
        if (!has_next()) {
            throw EndOfStream("VectorTickStore is already at the end of the stream.");
        }
        return ticks_[static_cast<std::size_t>(position_ + 1)];
    }
    Tick previous_tick() override {
        if (!has_previous()) {
            throw BeginningOfStream("VectorTickStore is already at the beginning of the stream.");
        }
        --position_;
        return ticks_[static_cast<std::size_t>(position_)];
    }
    Tick seek_timestamp(core::UtcTimeNs timestamp) override {
        const auto at = std::lower_bound(ticks_.begin(), ticks_.end(), timestamp,
                                         [](const Tick& tick, core::UtcTimeNs t) { return tick.timestamp() < t; });
        if (at == ticks_.end()) {
            throw InvalidSeek("No tick exists at or after the timestamp.");
        }
        return seek_index(at - ticks_.begin());
    }
    Tick seek_index(std::int64_t index) override {
        if (index < 0 || index >= total_ticks()) {
            throw InvalidSeek("Tick index out of range: " + std::to_string(index));
        }
        position_ = index;
        return ticks_[static_cast<std::size_t>(index)];
    }
    std::int64_t current_index() const override {
        if (position_ < 0) {
            throw InvalidSeek("VectorTickStore cursor is not positioned.");
        }
        return position_;
    }
    core::UtcTimeNs current_timestamp() const override { return current_tick().timestamp(); }
    bool has_next() const override { return position_ + 1 < total_ticks(); }
    bool has_previous() const override { return position_ > 0; }
    std::int64_t total_ticks() const override { return static_cast<std::int64_t>(ticks_.size()); }
    TickStoreMetadata metadata() const override {
        TickStoreMetadata result;
        result.timeframe = "Tick";
        result.tick_count = total_ticks();
        if (!ticks_.empty()) {
            result.first_timestamp = ticks_.front().timestamp();
            result.last_timestamp = ticks_.back().timestamp();
        }
        return result;
    }
    void reset() override { position_ = -1; }

private:
    std::vector<Tick> loaded_;
    std::vector<Tick> ticks_;
    std::int64_t position_ = -1;
};

}  // namespace tav::storage::testing
