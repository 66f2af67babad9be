// indicators/SupertrendIndicator.hpp
//
// Supertrend: a trailing stop line on one of two bands `atr_multiplier`
// average true ranges above and below the bar's midpoint (high + low) / 2.
// Each final band ratchets toward the price until the previous close breaks
// through it; the line starts bearish on the upper band, moves to the lower
// band on a close above the upper one and back on a close below the lower one.
// Each row depends only on the previous row, so a step costs O(1); the ATR, the
// final bands and the trend are kept beside the memo for the tail update.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class SupertrendIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"SUPERTREND", 20, "#22C55E", "overlay"};

    //! Seeds `atr_period` 10 and `atr_multiplier` 3.0, then the base keys, when absent ("period" plays no part).
    explicit SupertrendIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                 std::optional<std::string> indicator_id = std::nullopt);

    //! The setting as a whole number of at least 1 (fractions cut toward zero); 10 when not a number.
    [[nodiscard]] int atr_period() const;
    //! The setting, 0.0 when negative; 3.0 when not a finite number.
    [[nodiscard]] double atr_multiplier() const;
    //! "Supertrend (10, 3)": the multiplier in its shortest general form.
    [[nodiscard]] std::string display_name() const override;

    //! The line; empty for an empty table.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives a SeriesHandle, stored with this table's signature. Falls back to
    //! `calculate` without a stored result and state, when `changed_from` is not
    //! within 1..min(rows, stored length), or when the parameters changed.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

    //! The trend of each row of the last calculation (1 where the line is on the
    //! lower band); computed beside the line but not drawn.
    [[nodiscard]] std::span<const std::uint8_t> bullish() const noexcept { return bullish_; }

private:
    struct Parameters {
        int atr_period = 10;
        double multiplier = 3.0;

        bool operator==(const Parameters&) const = default;
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] Parameters parameters() const;
    [[nodiscard]] static IndicatorCacheKey signature(const core::CandleSeries& table, const Parameters& parameters);
    //! Rows from `from` on recomputed into the memo's own series when nothing else shares it, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorSeries> compute(const core::CandleSeries& table,
                                                           const Parameters& parameters, std::size_t from,
                                                           const IndicatorSeries* stored);
    [[nodiscard]] bool state_matches(std::size_t rows) const noexcept;

    IndicatorSeries atr_;
    IndicatorSeries final_upper_;
    IndicatorSeries final_lower_;
    std::vector<std::uint8_t> bullish_;
    Parameters memo_parameters_;
};

}  // namespace tav::indicators
