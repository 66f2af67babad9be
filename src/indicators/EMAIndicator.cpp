// indicators/EMAIndicator.cpp
#include "indicators/EMAIndicator.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"

namespace tav::indicators {

EMAIndicator::EMAIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "EMA", std::move(settings), visible, std::move(indicator_id)) {}

std::string EMAIndicator::display_name() const { return name_with(std::to_string(period())); }

SeriesHandle EMAIndicator::calculate(const core::CandleSeries& table) {
    const std::size_t rows = table.size();
    if (rows == 0) return std::make_shared<const IndicatorSeries>();
    const int n = period();
    IndicatorCacheKey key = ohlcv_signature(lineage_identity(table), table, n);
    if (const SeriesHandle memo = cached_series(); memo && cache_key() && *cache_key() == key) return memo;

    const IndicatorSeries* stored = stored_series();
    std::size_t from = 0;
    const auto changed_from = annotated_changed_from(table);
    if (stored != nullptr && cache_key() && cache_key()->source().is_lineage && lineage_token(table) != nullptr &&
        cache_key()->source() == key.source() && memo_period_ == n && changed_from && *changed_from > 0 &&
        static_cast<std::uint64_t>(*changed_from) <= stored->size() &&
        static_cast<std::uint64_t>(*changed_from) <= rows) {
        from = static_cast<std::size_t>(*changed_from);
    }

    const std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, from > 0 ? stored : nullptr);
    IndicatorSeries& ema = *result;
    const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
    const auto close = table.closes();
    double previous = from > 0 ? ema[from - 1] : NaN;
    for (std::size_t i = from; i < rows; ++i) {
        previous = smoothing_step(previous, close[i], alpha);
        ema[i] = previous;
    }
    memo_period_ = n;
    store_memo(std::move(key), result);
    return result;
}

}  // namespace tav::indicators
