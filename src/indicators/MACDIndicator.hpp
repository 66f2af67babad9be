// indicators/MACDIndicator.hpp
//
// Moving-average convergence/divergence of the closes: "macd" = fast EMA - slow
// EMA, "signal" = EMA of the MACD line, "histogram" = macd - signal. Every EMA
// (alpha = 2 / (n + 1)) is seeded with its first value, so every row has a value
// from row 0 on (MACD and signal start at 0). "period" is stored for the base
// but plays no part. The fast and slow averages are kept beside the memo, so a
// tail update costs O(1) per row; on finite closes it equals a full calculation
// bit for bit.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class MACDIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"MACD", 20, "#38BDF8", "pane"};

    //! Copies `settings` and seeds "fast_period" 12, "slow_period" 26, "signal_period" 9,
    //! "signal_color" "#F59E0B", "histogram_positive_color" "#22C55E" and
    //! "histogram_negative_color" "#EF4444" before the base seeds.
    explicit MACDIndicator(core::Json settings = core::Json::object(), bool visible = true,
                           std::optional<std::string> indicator_id = std::nullopt);

    //! "MACD (12, 26, 9)" with the effective periods.
    [[nodiscard]] std::string display_name() const override;

    //! At least 1 (fractions cut toward zero); 12 when not a number.
    [[nodiscard]] int fast_period() const;
    //! Always above the fast period: at least fast_period() + 1; 26 when not a number.
    [[nodiscard]] int slow_period() const;
    //! At least 1; 9 when not a number.
    [[nodiscard]] int signal_period() const;

    //! The "macd" series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! "macd", "signal", "histogram"; three empty series for an empty table. A missing
    //! close is passed over by every average.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle, stored with this table's signature. Calculates in full without
    //! a memo and its averages, with `changed_from` outside 1..min(memo rows, table rows), or
    //! when the memo was made with other periods. Unlike the full path, a missing close makes
    //! its row undefined, after which the averages seed anew.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    struct Periods {
        int fast = 12;
        int slow = 26;
        int signal = 9;
        bool operator==(const Periods&) const = default;
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] Periods periods() const;
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table, const Periods& periods) const;
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table, const Periods& periods,
                                                            std::size_t from, const IndicatorOutputs* stored);

    IndicatorSeries fast_average_;
    IndicatorSeries slow_average_;
    std::optional<Periods> memo_periods_;
};

}  // namespace tav::indicators
