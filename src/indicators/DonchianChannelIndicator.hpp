// indicators/DonchianChannelIndicator.hpp
//
// Donchian Channel: the highest high and lowest low of the last `period` rows
// and their mean. Window extremes come from monotonic deques, so a long
// lookback costs no more per row than a short one.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class DonchianChannelIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"DONCHIAN_CHANNEL", 20, "#FACC15", "overlay"};

    //! Seeds the band styles when absent.
    explicit DonchianChannelIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                      std::optional<std::string> indicator_id = std::nullopt);

    //! "Donchian Channel (20)".
    [[nodiscard]] std::string display_name() const override;
    //! The `middle` series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! `upper`, `middle`, `lower`; three empty series for an empty table.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle, stored with this table's signature.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;
    [[nodiscard]] std::vector<BandPair> band_pairs() const override { return {{"upper", "lower"}}; }

private:
    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table) const;
    //! Rows from `from` on recomputed into the memo's own outputs when nothing else shares them, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table, std::size_t from,
                                                            const IndicatorOutputs* stored);
};

}  // namespace tav::indicators
