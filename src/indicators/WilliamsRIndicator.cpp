// indicators/WilliamsRIndicator.cpp
#include "indicators/WilliamsRIndicator.hpp"

#include <vector>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

WilliamsRIndicator::WilliamsRIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Williams %R", std::move(settings), visible, std::move(indicator_id)) {}

std::string WilliamsRIndicator::display_name() const { return name_with(std::to_string(period())); }

std::shared_ptr<IndicatorSeries> WilliamsRIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                             const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    const int n = period();
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    memo_period_ = n;
    if (from >= rows) return result;
    IndicatorSeries& percent_r = *result;
    const auto window = static_cast<std::size_t>(n);
    std::vector<double> highest(rows - from);
    std::vector<double> lowest(rows - from);
    rolling_extreme(table.highs(), window, Extreme::HIGHEST, from, highest);
    rolling_extreme(table.lows(), window, Extreme::LOWEST, from, lowest);
    const auto close = table.closes();
    for (std::size_t i = from; i < rows; ++i) {
        const double high = highest[i - from];
        const double range = high - lowest[i - from];
        // Adding 0.0 turns the -0.0 of a close at the high into 0.
        percent_r[i] = range == 0.0 ? NaN : -100.0 * (high - close[i]) / range + 0.0;
    }
    return result;
}

SeriesHandle WilliamsRIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    IndicatorCacheKey key = hlc_signature(lineage_identity(table), table);
    key.add(period());
    return memoised_series(std::move(key), [&] { return compute(table, 0, nullptr); });
}

IndicatorResult WilliamsRIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const auto from = memo_period_ == period()
                          ? tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0)
                          : std::nullopt;
    if (!from) return calculate(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(std::nullopt, result);
    return result;
}

}  // namespace tav::indicators
