// replay/IncrementalCandleBuilder.hpp
//
// Folds ticks into open-high-low-close-volume candles of the nine tick
// timeframes while they are replayed. Each timeframe keeps one growing list;
// a tick inside the forming candle's bucket costs one range comparison and
// four field updates, with no bucket arithmetic, allocation or validation. A
// tick in a later bucket starts a new candle; a bucket without ticks gets no
// candle. An ordered batch of raw stored ticks folds to the same candles
// without building a Tick per record, and pre-start history can be seeded.
//
// Ticks that arrive late (their bucket is earlier than the forming candle's)
// are folded into the forming candle and counted per timeframe, so every list
// stays time-ordered: starting an earlier candle after later ones would break
// the order every reader of the lists relies on.
//
// The lists live as long as the builder (cleared and refilled, never replaced),
// so a reference from get_candles stays valid; the builder itself neither
// copies nor moves. Descriptors are validated once per distinct timeframe set.
//
// Owned by one thread; no locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "replay/ReplayTickStore.hpp"
#include "replay/TickCandle.hpp"
#include "replay/candle_timeframes.hpp"
#include "storage/Tick.hpp"
#include "storage/VolumeCapability.hpp"

namespace tav::replay {

//! The fold state of one timeframe.
struct BuilderState {
    std::vector<TickCandle> candles;
    bool has_bounds = false;
    std::int64_t last_bucket_ms = 0;  //!< bucket start of the last candle, when has_bounds
    std::int64_t next_bucket_ms = 0;  //!< start of the bucket after it, when has_bounds
    std::int64_t late_ticks = 0;
};

struct BuilderDescriptor {
    std::string_view timeframe;
    //! Nothing for "W1" and "MN1".
    std::optional<std::int64_t> interval_ms;
    BucketKind bucket_kind = BucketKind::FIXED;
    BuilderState* state = nullptr;
    const TimeframeRule* rule = nullptr;
};

//! A prepared, ordered set of timeframes.
using BuilderDescriptors = std::vector<const BuilderDescriptor*>;

class IncrementalCandleBuilder {
public:
    static constexpr std::array<std::string_view, 6> COLUMNS{"timestamp", "open", "high", "low", "close", "volume"};

    explicit IncrementalCandleBuilder(storage::VolumeCapability volume_capability = {});
    IncrementalCandleBuilder(const IncrementalCandleBuilder&) = delete;
    IncrementalCandleBuilder& operator=(const IncrementalCandleBuilder&) = delete;

    //! Empties every list and clears every bucket bound, late count and the started flag.
    void reset() noexcept;

    //! Validates the codes (ValueError "Unsupported candle timeframe: {code}")
    //! once and caches their descriptors, in the given order.
    const BuilderDescriptors& prepare_timeframes(std::span<const std::string> timeframes);
    const BuilderDescriptors& prepare_timeframes(std::initializer_list<std::string_view> timeframes);
    //! All nine, in table order.
    [[nodiscard]] const BuilderDescriptors& all_descriptors() const noexcept { return all_; }

    //! Folds one tick into the given timeframes; true when it started a candle in any.
    bool process_tick_for_descriptors(const storage::Tick& tick, std::span<const BuilderDescriptor* const> descriptors) noexcept {
        const std::int64_t t = tick.timestamp_ms();
        const double price = tick.mid();
        const double volume = tick.volume();
        bool started = false;
        for (const BuilderDescriptor* descriptor : descriptors) {
            started |= fold(*descriptor, t, price, volume);
        }
        last_tick_started_new_candle_ = started;
        return started;
    }
    //! All nine timeframes.
    bool process_tick(const storage::Tick& tick) noexcept { return process_tick_for_descriptors(tick, all_); }
    bool process_tick_for_timeframes(const storage::Tick& tick, std::span<const std::string> timeframes) {
        return process_tick_for_descriptors(tick, prepare_timeframes(timeframes));
    }
    bool process_tick_for_timeframes(const storage::Tick& tick, std::initializer_list<std::string_view> timeframes) {
        return process_tick_for_descriptors(tick, prepare_timeframes(timeframes));
    }

    //! Folds an ordered batch of raw stored ticks (mid = (bid + ask) * 0.5,
    //! time = nanoseconds floor-divided to milliseconds); the candles are those
    //! of folding the ticks one by one. True when any candle started; the
    //! started flag afterwards tells whether the batch's final tick alone opened one.
    bool process_raw_tick_batch(RawTickRange records, std::span<const BuilderDescriptor* const> descriptors);

    //! The live list itself.
    [[nodiscard]] const std::vector<TickCandle>& get_candles(std::string_view timeframe) const;
    [[nodiscard]] std::size_t candle_count(std::string_view timeframe) const;
    //! Late ticks folded into the forming candle of a timeframe since the last reset.
    [[nodiscard]] std::int64_t late_ticks(std::string_view timeframe) const;
    [[nodiscard]] const BuilderState& state(std::string_view timeframe) const;
    [[nodiscard]] bool last_tick_started_new_candle() const noexcept { return last_tick_started_new_candle_; }

    //! Replaces a timeframe's list contents (in place) by time-ordered history
    //! rows; a missing volume becomes NaN. With rows, the bounds become the
    //! bucket of the last row, so the next tick inside it updates that candle.
    void seed_candles(std::string_view timeframe, const core::CandleSeries& candles);
    void seed_candles(std::string_view timeframe, std::span<const core::CandleRow> candles);
    //! No rows: the list is emptied and the bounds cleared.
    void seed_candles(std::string_view timeframe, std::nullopt_t);

    //! Rows [start, end) of the list (negative values count from the end, as
    //! slices do) as a table with the columns of COLUMNS (volume always
    //! present) and the builder's volume capability attached.
    [[nodiscard]] core::CandleSeries to_dataframe(std::string_view timeframe,
                                                  std::optional<std::int64_t> start = std::nullopt,
                                                  std::optional<std::int64_t> end = std::nullopt) const;

    [[nodiscard]] std::int64_t bucket_start_ms(std::string_view timeframe, std::int64_t timestamp_ms) const;
    [[nodiscard]] std::int64_t next_bucket_start_ms(std::string_view timeframe, std::int64_t timestamp_ms) const;

    [[nodiscard]] const storage::VolumeCapability& volume_capability() const noexcept { return volume_capability_; }

private:
    static bool fold(const BuilderDescriptor& descriptor, std::int64_t t, double price, double volume) noexcept {
        BuilderState& state = *descriptor.state;
        if (state.has_bounds && state.last_bucket_ms <= t && t < state.next_bucket_ms) {
            update_last(state, price, volume);
            return false;
        }
        const std::int64_t bucket = replay::bucket_start_ms(*descriptor.rule, t);
        if (state.has_bounds && bucket < state.last_bucket_ms) {
            update_last(state, price, volume);
            ++state.late_ticks;
            return false;
        }
        start_candle(descriptor, bucket, price, volume);
        return true;
    }
    static void update_last(BuilderState& state, double price, double volume) noexcept {
        TickCandle& candle = state.candles.back();
        if (price > candle.high) {
            candle.high = price;
        }
        if (price < candle.low) {
            candle.low = price;
        }
        candle.close = price;
        candle.volume += volume;
    }
    static void start_candle(const BuilderDescriptor& descriptor, std::int64_t bucket, double price, double volume);
    void set_bounds_from_last(const BuilderDescriptor& descriptor);

    storage::VolumeCapability volume_capability_;
    std::array<BuilderState, TIMEFRAME_RULES.size()> states_;
    std::array<BuilderDescriptor, TIMEFRAME_RULES.size()> descriptors_;
    BuilderDescriptors all_;
    std::map<std::string, BuilderDescriptors, std::less<>> descriptor_cache_;
    bool last_tick_started_new_candle_ = false;
    // Per-batch scratch, kept so batches of similar size do not allocate.
    std::vector<std::int64_t> batch_times_ms_;
    std::vector<double> batch_prices_;
};

}  // namespace tav::replay
