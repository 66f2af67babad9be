// indicators/EMAIndicator.hpp
//
// Exponential moving average of the closes, alpha = 2 / (period + 1), seeded
// with the first defined close. It has no update_incremental: `calculate`
// itself continues from the table's "indicator_changed_from" annotation when
// the table belongs to the lineage of its memo. While a large-candle run of
// the developer diagnostics is open, every call reports what it computed.
#pragma once

#include <array>
#include <string_view>

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

//! The colour rotation for new indicators; the first is the EMA's default.
inline constexpr std::array<std::string_view, 6> EMA_COLORS{"#FACC15", "#38BDF8", "#A78BFA",
                                                            "#FB7185", "#34D399", "#F97316"};

class EMAIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"EMA", 20, "#FACC15", "overlay"};

    explicit EMAIndicator(core::Json settings = core::Json::object(), bool visible = true,
                          std::optional<std::string> indicator_id = std::nullopt);

    //! "EMA (20)".
    [[nodiscard]] std::string display_name() const override;
    //! Empty for an empty table; the memo itself on an equal signature; otherwise
    //! a tail update (same lineage token, same period, annotated changed-from within
    //! 1..min(stored length, rows)) or a full calculation.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;

private:
    //! What one call did, for the diagnostics.
    struct Pass {
        bool cache_hit = false;
        //! The first recomputed row; none when nothing was recomputed.
        std::optional<std::size_t> first_row;
    };
    [[nodiscard]] SeriesHandle compute(const core::CandleSeries& table, Pass& pass);

    int memo_period_ = 0;
    //! Rows of the table at the last recomputation.
    std::size_t last_input_rows_ = 0;
};

}  // namespace tav::indicators
