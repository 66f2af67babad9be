// indicators/ATRIndicator.cpp
#include "indicators/ATRIndicator.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

ATRIndicator::ATRIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "ATR", std::move(settings), visible, std::move(indicator_id)) {}

std::string ATRIndicator::display_name() const { return name_with(std::to_string(period())); }

void wilder_average_true_range(const core::CandleSeries& table, int period, std::size_t from,
                               std::span<double> atr, UndefinedRange undefined) noexcept {
    const std::size_t rows = table.size();
    const double alpha = 1.0 / static_cast<double>(period);
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    double previous = from > 0 ? atr[from - 1] : NaN;
    if (undefined == UndefinedRange::CARRY) {
        for (std::size_t i = from; i < rows; ++i) {
            previous = smoothing_step(previous, true_range(high, low, close, i), alpha);
            atr[i] = previous;
        }
        return;
    }
    for (std::size_t i = from; i < rows; ++i) {
        const double range = true_range(high, low, close, i);
        previous = i == 0 ? range : (1.0 - alpha) * previous + alpha * range;
        atr[i] = previous;
    }
}

std::shared_ptr<IndicatorSeries> ATRIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                         const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    wilder_average_true_range(table, period(), from, *result, UndefinedRange::CARRY);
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
