// indicators/BollingerBandsIndicator.hpp
//
// Bollinger Bands: the window mean of the chosen price and the mean plus and
// minus `std_multiplier` population standard deviations (divided by n). Every
// row comes from its own window, so a tail update equals a full calculation bit for bit.
#pragma once

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

class BollingerBandsIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"BOLLINGER_BANDS", 20, "#FACC15", "overlay"};

    //! Seeds `std_multiplier` 2.0, `price_source` "close" and the band styles when absent.
    explicit BollingerBandsIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                     std::optional<std::string> indicator_id = std::nullopt);

    //! "Bollinger Bands (20, 2, close)": the multiplier in "%g" form, the normalised source.
    [[nodiscard]] std::string display_name() const override;
    //! The setting as a double, 0.0 when negative, 2.0 when not a finite number.
    [[nodiscard]] double std_multiplier() const;
    //! The normalised `price_source` setting.
    [[nodiscard]] std::string_view price_source() const;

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
