// ovt_engine/history/HistoricalCandle.hpp
//
// The narrow read-only view of a candle series the historical candle layer
// projects from, and the candle record it reads.
#pragma once

#include <cstdint>
#include <optional>

namespace tav::ovt_engine {

struct HistoricalCandle {
    std::int64_t index = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;

    [[nodiscard]] bool bullish() const noexcept { return close >= open; }
    friend bool operator==(const HistoricalCandle&, const HistoricalCandle&) = default;
};

//! A read-only candle source. A store that cannot tell a replacement or an append from
//! another change leaves `replacement_revision` and `structure_revision` absent; its
//! `revision` then stands in for them.
class HistoricalCandleStore {
public:
    HistoricalCandleStore() = default;
    virtual ~HistoricalCandleStore() = default;
    HistoricalCandleStore(const HistoricalCandleStore&) = delete;
    HistoricalCandleStore& operator=(const HistoricalCandleStore&) = delete;

    //! Changes whenever a candle's prices change or candles are added or removed.
    [[nodiscard]] virtual std::int64_t revision() const = 0;
    [[nodiscard]] virtual std::int64_t candle_count() const = 0;
    //! For 0 <= index < candle_count().
    [[nodiscard]] virtual HistoricalCandle candle_at(std::int64_t index) const = 0;
    //! Changes when the whole series is replaced or cleared.
    [[nodiscard]] virtual std::optional<std::int64_t> replacement_revision() const { return std::nullopt; }
    //! The most recently appended or updated candle; absent after a replacement.
    [[nodiscard]] virtual std::optional<std::int64_t> last_changed_index() const { return std::nullopt; }
    //! Raised once per appended candle (and on replacement).
    [[nodiscard]] virtual std::optional<std::int64_t> structure_revision() const { return std::nullopt; }
};

}  // namespace tav::ovt_engine
