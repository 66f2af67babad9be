// indicators/ADXIndicator.hpp
//
// Average Directional Index with its two directional lines, all smoothed with
// alpha = 1 / period from row 0. The smoothed true range and directional
// movements are kept beside the memo so a tail update continues the recursion.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class ADXIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"ADX", 14, "#FACC15", "pane"};

    //! Seeds `adx_color` "#FACC15", `plus_di_color` "#22C55E", `minus_di_color` "#EF4444",
    //! the three widths 2 and styles "solid", and `color` from `adx_color`, when absent.
    explicit ADXIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "ADX (14)".
    [[nodiscard]] std::string display_name() const override;
    //! The `adx` series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! `adx`, `plus_di`, `minus_di`; three empty series for an empty table.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;

    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle and stores it with this table's signature.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;

private:
    struct Smoothing {
        IndicatorSeries true_range;
        IndicatorSeries plus_movement;
        IndicatorSeries minus_movement;
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table) const;
    //! Rows from `from` on recomputed into the memo's own outputs when nothing else shares them, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table, std::size_t from,
                                                            const IndicatorOutputs* stored);

    Smoothing smoothing_;
};

}  // namespace tav::indicators
