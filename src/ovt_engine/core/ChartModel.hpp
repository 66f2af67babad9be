// ovt_engine/core/ChartModel.hpp
//
// The candle series one chart shows, with the revision counters every
// incremental cache keys on. Each counter only grows, by exactly one per
// operation that advances it:
//
//   counter               append  update (changed)          replace/clear
//   revision              +1      +1                        +1
//   ohlc_revision         +1      +1 if the prices differ    +1
//   time_revision         +1      +1 if time or index differ +1
//   structure_revision    +1      never                     +1
//   replacement_revision  never   never                     +1
//
// An update equal to the last candle changes nothing at all, and clearing an
// empty model is not a change. `last_changed_index` is the last position after
// an append or a changed update and absent after a replacement or a clear.
//
// Readers tell changes apart from the counters alone: growth by k appends has
// replacement_revision unchanged, structure_revision +k and the count +k; a
// change of the newest candle's time alone has replacement and structure
// unchanged, the same count and time_revision grown; anything else asks for a
// rebuild.
//
// Every candle's time is canonical UTC. Producers with other kinds of time
// hand over `RawCandle`s, made canonical on entry under the diagnostic label
// "OVT candle presentation.<source>.<operation>"; a time that cannot be read
// fails with storage::CanonicalTimestampError and leaves the model untouched.
//
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ObjectSerial.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "ovt_engine/core/CandleList.hpp"

namespace tav::ovt_engine {

class ChartModel {
public:
    static constexpr std::string_view DEFAULT_SYMBOL = "SYNTH";
    static constexpr std::string_view DEFAULT_TIMEFRAME = "M1";
    static constexpr std::string_view DEFAULT_SOURCE = "synthetic";
    static constexpr int DEFAULT_PRICE_PRECISION = 5;

    ChartModel() = default;
    //! A model holding `candles` from the start; every counter is still 0.
    explicit ChartModel(std::span<const Candle> candles, std::string symbol = std::string(DEFAULT_SYMBOL),
                        std::string timeframe = std::string(DEFAULT_TIMEFRAME),
                        std::string source = std::string(DEFAULT_SOURCE));
    //! As above; the times are made canonical under the operation "initial".
    explicit ChartModel(std::span<const RawCandle> candles, std::string symbol = std::string(DEFAULT_SYMBOL),
                        std::string timeframe = std::string(DEFAULT_TIMEFRAME),
                        std::string source = std::string(DEFAULT_SOURCE));

    //! Advances `revision` by one.
    void touch() noexcept { ++revision_; }

    //! Appends without testing index or time order.
    void append_candle(const Candle& candle);
    //! Appends after making the time canonical (operation "append").
    void append_candle(const RawCandle& candle);

    //! Replaces the newest candle; false (and no change) when it equals the newest.
    //! Throws core::IndexError on an empty model.
    bool update_latest_candle(const Candle& candle);
    //! As above, after making the time canonical (operation "update_latest").
    bool update_latest_candle(const RawCandle& candle);

    //! Room for `count` candles before a long replay; not a change of the model.
    void reserve(std::size_t count) { candles_.reserve(count); }

    //! Empties the model; no change when it is already empty.
    void clear() noexcept;

    //! Installs a new series and its identity, also when it equals the old one.
    void set_candles(CandleList candles, std::string symbol = std::string(DEFAULT_SYMBOL),
                     std::string timeframe = std::string(DEFAULT_TIMEFRAME),
                     std::string source = std::string(DEFAULT_SOURCE)) noexcept;
    void set_candles(std::span<const Candle> candles, std::string symbol = std::string(DEFAULT_SYMBOL),
                     std::string timeframe = std::string(DEFAULT_TIMEFRAME),
                     std::string source = std::string(DEFAULT_SOURCE));
    //! As above, each time made canonical under the new source and the operation
    //! "set_candles". The new list is complete before anything is assigned.
    void set_candles(std::span<const RawCandle> candles, std::string symbol = std::string(DEFAULT_SYMBOL),
                     std::string timeframe = std::string(DEFAULT_TIMEFRAME),
                     std::string source = std::string(DEFAULT_SOURCE));

    [[nodiscard]] std::optional<Candle> latest_candle() const noexcept {
        return candles_.empty() ? std::nullopt : std::optional<Candle>(candles_.back());
    }
    [[nodiscard]] std::size_t candle_count() const noexcept { return candles_.size(); }
    [[nodiscard]] const CandleList& candles() const noexcept { return candles_; }

    //! (open, high, low, close), the part of a candle the price geometry depends on.
    [[nodiscard]] static PriceTuple price_tuple(const Candle& candle) noexcept { return candle.prices(); }

    //! This model object's identity for caches keyed on the chart's candles
    //! (a new one per model object; copies are other models).
    [[nodiscard]] std::uint64_t serial() const noexcept { return serial_.value(); }
    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }
    [[nodiscard]] std::uint64_t ohlc_revision() const noexcept { return ohlc_revision_; }
    [[nodiscard]] std::uint64_t time_revision() const noexcept { return time_revision_; }
    [[nodiscard]] std::uint64_t structure_revision() const noexcept { return structure_revision_; }
    [[nodiscard]] std::uint64_t replacement_revision() const noexcept { return replacement_revision_; }
    [[nodiscard]] std::optional<std::size_t> last_changed_index() const noexcept { return last_changed_index_; }

    [[nodiscard]] const std::string& symbol() const noexcept { return symbol_; }
    [[nodiscard]] const std::string& timeframe() const noexcept { return timeframe_; }
    [[nodiscard]] const std::string& source() const noexcept { return source_; }
    [[nodiscard]] int price_precision() const noexcept { return price_precision_; }
    void set_symbol(std::string symbol) noexcept { symbol_ = std::move(symbol); }
    void set_timeframe(std::string timeframe) noexcept { timeframe_ = std::move(timeframe); }
    void set_source(std::string source) noexcept { source_ = std::move(source); }
    //! Stored as given; the widget keeps it within 0..12.
    void set_price_precision(int digits) noexcept { price_precision_ = digits; }

    //! Bytes the model holds for its candles and itself.
    [[nodiscard]] std::size_t memory_bytes() const noexcept;

private:
    [[nodiscard]] static CandleList canonical_list(std::span<const RawCandle> candles, std::string_view source,
                                                   std::string_view operation);
    void mark_replaced() noexcept;

    core::ObjectSerial serial_;
    std::uint64_t revision_ = 0;
    CandleList candles_;
    std::string symbol_{DEFAULT_SYMBOL};
    std::string timeframe_{DEFAULT_TIMEFRAME};
    std::string source_{DEFAULT_SOURCE};
    int price_precision_ = DEFAULT_PRICE_PRECISION;
    std::uint64_t ohlc_revision_ = 0;
    std::uint64_t time_revision_ = 0;
    std::uint64_t structure_revision_ = 0;
    std::uint64_t replacement_revision_ = 0;
    std::optional<std::size_t> last_changed_index_;
};

//! The canonical time of a producer's candle under "OVT candle presentation.<source>.<operation>".
//! Throws storage::CanonicalTimestampError for a time that cannot be read.
[[nodiscard]] core::UtcTime canonical_candle_time(const storage::TimeValue& timestamp, std::string_view source,
                                                  std::string_view operation);

}  // namespace tav::ovt_engine
