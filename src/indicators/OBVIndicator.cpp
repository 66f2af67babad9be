// indicators/OBVIndicator.cpp
#include "indicators/OBVIndicator.hpp"

#include "core/Errors.hpp"
#include "indicators/indicator_math.hpp"

namespace tav::indicators {
namespace {

void obv_indicator_require_volume(const core::CandleSeries& table) {
    if (!table.has_volume()) throw core::KeyError("'volume'");
}

}  // namespace

OBVIndicator::OBVIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "OBV", std::move(settings), visible, std::move(indicator_id)) {}

IndicatorCacheKey OBVIndicator::signature(const core::CandleSeries& table) {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.closes()[last]).add(table.volumes()[last]);
    return key;
}

std::shared_ptr<IndicatorSeries> OBVIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                         const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    IndicatorSeries& obv = *result;
    const auto close = table.closes();
    const auto volume = table.volumes();
    for (std::size_t i = from; i < rows; ++i) {
        if (i == 0) {
            obv[0] = 0.0;
        } else if (close[i] > close[i - 1]) {
            obv[i] = obv[i - 1] + volume[i];
        } else if (close[i] < close[i - 1]) {
            obv[i] = obv[i - 1] - volume[i];
        } else {
            obv[i] = obv[i - 1] + 0.0 * volume[i];
        }
    }
    return result;
}

SeriesHandle OBVIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    obv_indicator_require_volume(table);
    return memoised_series(signature(table), [&] { return compute(table, 0, nullptr); });
}

IndicatorResult OBVIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0);
    if (!from) return calculate(table);
    obv_indicator_require_volume(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
