// indicators/KeltnerChannelIndicator.hpp
//
// Keltner Channel: an exponential average of the chosen price (seeded with the
// first row's price, alpha = 2 / (ema_period + 1)) with bands `atr_multiplier`
// average true ranges above and below it. Both recursions start at row 0, so
// every row has a value; a NaN input makes the rest of the line NaN. The ATR is
// kept beside the memo so a tail update continues both recursions.
#pragma once

#include "indicators/BaseIndicator.hpp"
#include "indicators/price_series.hpp"

namespace tav::indicators {

class KeltnerChannelIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"KELTNER_CHANNEL", 20, "#FACC15", "overlay"};

    //! Seeds `ema_period` 20, `atr_period` 10, `atr_multiplier` 2.0, `price_source` "close"
    //! and the band styles (with `color` from `middle_color`) when absent.
    explicit KeltnerChannelIndicator(core::Json settings = core::Json::object(), bool visible = true,
                                     std::optional<std::string> indicator_id = std::nullopt);

    //! The setting as a whole number of at least 1 (fractions cut toward zero); 20 when not a number.
    [[nodiscard]] int ema_period() const;
    //! Likewise; 10 when not a number.
    [[nodiscard]] int atr_period() const;
    //! The setting, 0.0 when negative; 2.0 when not a finite number.
    [[nodiscard]] double atr_multiplier() const;
    //! The normalised `price_source` setting.
    [[nodiscard]] std::string_view price_source() const;
    //! "Keltner Channel (20, 10, 2, close)": the multiplier in its shortest general form.
    [[nodiscard]] std::string display_name() const override;

    //! The `middle` series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! `upper`, `middle`, `lower`; three empty series for an empty table.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle, stored with this table's signature. Falls back to
    //! `calculate_outputs` without a stored result and ATR, when `changed_from` is not
    //! within 1..min(rows, stored length), or when the parameters changed.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;
    [[nodiscard]] std::vector<BandPair> band_pairs() const override { return {{"upper", "lower"}}; }

private:
    struct Parameters {
        int ema_period = 20;
        int atr_period = 10;
        double multiplier = 2.0;
        PriceSource source = PriceSource::CLOSE;

        bool operator==(const Parameters&) const = default;
    };

    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] Parameters parameters() const;
    [[nodiscard]] static IndicatorCacheKey signature(const core::CandleSeries& table, const Parameters& parameters);
    //! Rows from `from` on recomputed into the memo's own outputs when nothing else shares them, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table,
                                                            const Parameters& parameters, std::size_t from,
                                                            const IndicatorOutputs* stored);

    IndicatorSeries atr_;
    Parameters memo_parameters_;
};

}  // namespace tav::indicators
