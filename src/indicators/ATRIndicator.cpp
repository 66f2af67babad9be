// indicators/ATRIndicator.cpp
#include "indicators/ATRIndicator.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

ATRIndicator::ATRIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "ATR", std::move(settings), visible, std::move(indicator_id)) {}

std::string ATRIndicator::display_name() const { return name_with(std::to_string(period())); }

std::shared_ptr<IndicatorSeries> ATRIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                         const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    IndicatorSeries& atr = *result;
    const double alpha = 1.0 / static_cast<double>(period());
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    double previous = from > 0 ? atr[from - 1] : NaN;
    for (std::size_t i = from; i < rows; ++i) {
        previous = smoothing_step(previous, true_range(high, low, close, i), alpha);
        atr[i] = previous;
    }
    return result;
}

SeriesHandle ATRIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    return memoised_series(ohlcv_signature(table_identity(table), table, period()),
                           [&] { return compute(table, 0, nullptr); });
}

IndicatorResult ATRIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0);
    if (!from) return calculate(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(std::nullopt, result);
    return result;
}

}  // namespace tav::indicators
