// indicators/VWMAIndicator.hpp
//
// Volume-weighted moving average of the chosen price: sum(price * volume) /
// sum(volume) over the window. NaN during the warm-up, for a window whose volume
// sums to 0 and for a window holding a NaN price or volume. Reads the "volume"
// column; the owner gates it on the dataset's volume capability first.
#pragma once

#include "indicators/MovingAverageIndicator.hpp"

namespace tav::indicators {

class VWMAIndicator final : public MovingAverageIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"VWMA", 20, "#F97316", "overlay"};

    //! Copies `settings`, seeding "price_source" "close" and the base keys when absent.
    explicit VWMAIndicator(core::Json settings = core::Json::object(), bool visible = true,
                           std::optional<std::string> indicator_id = std::nullopt);

private:
    //! Throws KeyError "'volume'" for a table without a volume column.
    void require_inputs(const core::CandleSeries& table) const override;
    //! The last volume (0.0 without a volume column).
    void add_last_inputs(IndicatorCacheKey& key, const core::CandleSeries& table) const override;
    void compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window, std::size_t first,
                      std::span<double> out) const override;
};

}  // namespace tav::indicators
