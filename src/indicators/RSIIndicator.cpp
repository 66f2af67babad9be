// indicators/RSIIndicator.cpp
#include "indicators/RSIIndicator.hpp"

#include <cmath>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"
#include "indicators/result_storage.hpp"

namespace tav::indicators {
namespace {

double strength_index(double gain, double loss) noexcept {
    if (loss == 0.0) return 50.0;
    return 100.0 - 100.0 / (1.0 + gain / loss);
}

}  // namespace

RSIIndicator::RSIIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "RSI", std::move(settings), visible, std::move(indicator_id)) {}

std::string RSIIndicator::display_name() const { return name_with(std::to_string(period())); }

std::shared_ptr<IndicatorSeries> RSIIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                       const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    const int n = period();
    // The averages are private, so they always continue in place; their room is
    // taken before anything changes, so a failed allocation leaves them matching the memo.
    for (IndicatorSeries* state : {&average_gain_, &average_loss_}) {
        if (state->capacity() < rows) state->reserve(reserved_rows(rows));
    }
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    continue_series(average_gain_, from, rows);
    continue_series(average_loss_, from, rows);
    IndicatorSeries& rsi = *result;
    IndicatorSeries& gains = average_gain_;
    IndicatorSeries& losses = average_loss_;

    const double alpha = 1.0 / static_cast<double>(n);
    const auto close = table.closes();
    if (from == 0) {
        ExponentialMean gain_mean(alpha);
        ExponentialMean loss_mean(alpha);
        for (std::size_t i = 0; i < rows; ++i) {
            const double change = i == 0 ? NaN : close[i] - close[i - 1];
            const double gain = std::isnan(change) ? NaN : (change > 0.0 ? change : 0.0);
            const double loss = std::isnan(change) ? NaN : (change < 0.0 ? -change : 0.0);
            gains[i] = gain_mean.add(gain);
            losses[i] = loss_mean.add(loss);
            // Without a change yet there is nothing to weigh: the line starts at its midpoint.
            rsi[i] = std::isnan(gains[i]) || std::isnan(losses[i]) ? 50.0 : strength_index(gains[i], losses[i]);
        }
    } else {
        for (std::size_t i = from; i < rows; ++i) {
            const double change = close[i] - close[i - 1];
            const double gain = std::isnan(change) ? NaN : (change > 0.0 ? change : 0.0);
            const double loss = std::isnan(change) ? NaN : (change < 0.0 ? -change : 0.0);
            if (i == 1 || std::isnan(gains[i - 1])) {
                gains[i] = gain;
                losses[i] = loss;
            } else {
                gains[i] = exponential_step(gains[i - 1], gain, alpha);
                losses[i] = exponential_step(losses[i - 1], loss, alpha);
            }
            rsi[i] = strength_index(gains[i], losses[i]);
        }
    }
    memo_period_ = n;
    return result;
}

SeriesHandle RSIIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    return memoised_series(ohlcv_signature(table_identity(table), table, period()),
                           [&] { return compute(table, 0, nullptr); });
}

IndicatorResult RSIIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const std::size_t stored_rows = stored != nullptr ? stored->size() : 0;
    const bool state_complete = average_gain_.size() == stored_rows && average_loss_.size() == stored_rows;
    // Spliced onto averages of another period the line would be neither RSI.
    const auto from = state_complete && memo_period_ == period() ? tail_start(changed_from, table.size(), stored_rows)
                                                                 : std::nullopt;
    if (!from) return calculate(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(std::nullopt, result);
    return result;
}

}  // namespace tav::indicators
