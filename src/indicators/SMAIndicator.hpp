// indicators/SMAIndicator.hpp
//
// Simple moving average of the chosen price: the plain mean of the last
// `period` prices, NaN during the warm-up and for a window holding a NaN.
#pragma once

#include "indicators/MovingAverageIndicator.hpp"

namespace tav::indicators {

class SMAIndicator final : public MovingAverageIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"SMA", 20, "#22C55E", "overlay"};

    //! Copies `settings`, seeding "price_source" "close" and the base keys when absent.
    explicit SMAIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

private:
    void compute_rows(const core::CandleSeries& table, PriceSource source, std::size_t window, std::size_t first,
                      std::span<double> out) const override;
};

}  // namespace tav::indicators
