// indicators/StochasticIndicator.hpp
//
// Stochastic oscillator: raw %K = where the close lies between the lowest low
// and the highest high of the last `k_period` rows (0 to 100, NaN for a flat
// window), %K = raw %K smoothed over `slowing` rows, %D = %K smoothed over
// `d_period` rows. "period" is stored for the base but plays no part.
//
// Smoothing "SMA" is the plain mean of the last n values, NaN unless all n are
// defined; full calculation and tail update agree bit for bit. Smoothing "EMA"
// (alpha = 2 / (n + 1)) has two rules that deliberately differ:
//  - a full calculation seeds the mean with the first defined value, carries it
//    across undefined ones and shows it once n defined values were seen;
//  - a tail update continues the previous row's value, and where that is
//    undefined (the warm-up, or after a flat window) seeds with the mean of the
//    last n defined inputs; an undefined input makes its row undefined.
// So a chart replayed row by row differs from one recalculated in full in the
// warm-up and after flat windows; the difference fades geometrically.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class StochasticIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"STOCHASTIC", 20, "#38BDF8", "pane"};

    //! Copies `settings` and seeds "k_period" (the given "period" when present, else 14),
    //! "d_period" 3, "slowing" 3, "smoothing_method" "SMA" and "d_color" "#F59E0B" before the base seeds.
    explicit StochasticIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                 std::optional<std::string> indicator_id = std::nullopt);

    //! "Stochastic (14, 3, 3)": k_period, d_period, slowing.
    [[nodiscard]] std::string display_name() const override;

    //! Whole numbers of at least 1 (fractions cut toward zero); the defaults 14, 3, 3 when not numbers.
    [[nodiscard]] int k_period() const;
    [[nodiscard]] int d_period() const;
    [[nodiscard]] int slowing() const;
    //! "EMA" when the setting reads so in upper case, else "SMA".
    [[nodiscard]] std::string_view smoothing_method() const;

    //! The "k" series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! "k", "d"; two empty series for an empty table.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle and stores it without a signature. Calculates in full without a
    //! memo and its raw %K, with `changed_from` outside 1..min(memo rows, table rows), or when
    //! the memo was made with other parameters.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    struct Parameters {
        int k = 14;
        int d = 3;
        int slowing = 3;
        bool ema = false;
        bool operator==(const Parameters&) const = default;
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] Parameters parameters() const;
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table, const Parameters& parameters) const;
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table,
                                                            const Parameters& parameters, std::size_t from,
                                                            const IndicatorOutputs* stored);

    IndicatorSeries raw_k_;
    std::optional<Parameters> memo_parameters_;
};

}  // namespace tav::indicators
