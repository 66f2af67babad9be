// indicators/IchimokuIndicator.hpp
//
// Ichimoku Cloud: window midpoints for Tenkan, Kijun and Span B, their mean for
// Span A, and a copy of the closes for Chikou. The series stay aligned to their
// own rows; the forward and backward projection is a drawing offset
// (`output_offsets`). Window extremes come from monotonic deques.
#pragma once

#include <array>
#include <string_view>

#include "indicators/BaseIndicator.hpp"

namespace tav::indicators {

//! The Ichimoku output keys, in drawing order.
inline constexpr std::array<std::string_view, 5> ICHIMOKU_KEYS{"tenkan", "kijun", "span_a", "span_b", "chikou"};

class IchimokuIndicator final : public BaseIndicator {
public:
    static constexpr IndicatorClassInfo CLASS_INFO{"ICHIMOKU", 20, "#38BDF8", "overlay"};

    //! Seeds the four periods (9, 26, 52, 26), per-output colours, widths, styles and
    //! visibility, the cloud settings and `color` from `tenkan_color`, when absent.
    explicit IchimokuIndicator(core::Json settings = core::Json::object(), bool visible = true,
                               std::optional<std::string> indicator_id = std::nullopt);

    //! "Ichimoku (9, 26, 52, 26)".
    [[nodiscard]] std::string display_name() const override;
    //! At least 1; 9 when unconvertible.
    [[nodiscard]] int conversion_period() const;
    //! At least 1; 26 when unconvertible.
    [[nodiscard]] int base_period() const;
    //! At least 1; 52 when unconvertible.
    [[nodiscard]] int span_b_period() const;
    //! At least 0; 26 when unconvertible.
    [[nodiscard]] int projection_offset() const;

    //! The `tenkan` series of `calculate_outputs`.
    [[nodiscard]] SeriesHandle calculate(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_calculate_outputs() const noexcept override { return true; }
    //! The ICHIMOKU_KEYS outputs; five empty series for an empty table.
    [[nodiscard]] OutputsHandle calculate_outputs(const core::CandleSeries& table) override;
    [[nodiscard]] bool has_update_incremental() const noexcept override { return true; }
    //! Gives an OutputsHandle, stored with this table's signature.
    [[nodiscard]] IndicatorResult update_incremental(const core::CandleSeries& table,
                                                     std::int64_t changed_from) override;
    [[nodiscard]] std::vector<BandPair> band_pairs() const override { return {{"span_a", "span_b"}}; }
    //! tenkan 0, kijun 0, span_a and span_b +projection_offset, chikou -projection_offset.
    [[nodiscard]] std::vector<OutputOffset> output_offsets() const override;

private:
    [[nodiscard]] static core::Json seeded(core::Json settings);
    [[nodiscard]] IndicatorCacheKey signature(const core::CandleSeries& table) const;
    //! Rows from `from` on recomputed into the memo's own outputs when nothing else shares them, else into a copy.
    [[nodiscard]] std::shared_ptr<IndicatorOutputs> compute(const core::CandleSeries& table, std::size_t from,
                                                            const IndicatorOutputs* stored);
};

}  // namespace tav::indicators
