// indicators/CCIIndicator.cpp
#include "indicators/CCIIndicator.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

CCIIndicator::CCIIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "CCI", std::move(settings), visible, std::move(indicator_id)) {}

std::string CCIIndicator::display_name() const { return name_with(std::to_string(period())); }

std::shared_ptr<IndicatorSeries> CCIIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                         const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    const std::size_t n = static_cast<std::size_t>(period());
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    IndicatorSeries& cci = *result;
    if (from >= rows || n > rows) return result;

    // Typical prices of every row some recomputed window reads.
    const std::size_t first_row = std::max(from, n - 1);
    const std::size_t start = first_row + 1 - n;
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    IndicatorSeries typical(rows - start);
    for (std::size_t i = start; i < rows; ++i) typical[i - start] = (high[i] + low[i] + close[i]) / 3.0;

    for (std::size_t i = first_row; i < rows; ++i) {
        const std::span<const double> window(typical.data() + (i + 1 - n - start), n);
        const WindowMean mean = window_mean(window);
        if (mean.all_equal) continue;
        double deviation = 0.0;
        for (double value : window) deviation += std::fabs(value - mean.mean);
        deviation /= static_cast<double>(n);
        if (deviation == 0.0) continue;
        cci[i] = (window.back() - mean.mean) / (0.015 * deviation);
    }
    return result;
}

SeriesHandle CCIIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    IndicatorCacheKey key = hlc_signature(lineage_identity(table), table);
    key.add(period());
    return memoised_series(std::move(key), [&] { return compute(table, 0, nullptr); });
}

IndicatorResult CCIIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0);
    if (!from) return calculate(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(std::nullopt, result);
    return result;
}

}  // namespace tav::indicators
