// indicators/WMAIndicator.hpp
//
// Weighted moving average of the chosen price: weights 1 .. period from the
// oldest row of the window to the newest, divided by period (period + 1) / 2;
// NaN during the warm-up and for a window holding a NaN.
#pragma once

#include "indicators/MovingAverageIndicator.hpp"

namespace tav::indicators {

class WMAIndicator final : public MovingAverageIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"WMA", 20, "#A78BFA", "overlay"};

    //! Copies `settings`, seeding "price_source" "close" and the base keys when absent.
    explicit WMAIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

private:
    void compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window, std::size_t first,
                      std::span<double> out) const override;
};

}  // namespace tav::indicators
