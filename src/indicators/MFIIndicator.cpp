// indicators/MFIIndicator.cpp
#include "indicators/MFIIndicator.hpp"

#include <algorithm>
#include <vector>

#include "core/Errors.hpp"
#include "indicators/indicator_math.hpp"

namespace tav::indicators {
namespace {

void require_volume(const core::CandleSeries& table) {
    if (!table.has_volume()) throw core::KeyError("'volume'");
}

}  // namespace

MFIIndicator::MFIIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "MFI", std::move(settings), visible, std::move(indicator_id)) {}

std::string MFIIndicator::display_name() const { return name_with(std::to_string(period())); }

IndicatorCacheKey MFIIndicator::signature(const core::CandleSeries& table) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    key.add(table.volumes()[last]).add(period());
    return key;
}

std::shared_ptr<IndicatorSeries> MFIIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                       const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    const int period_value = period();
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    memo_period_ = period_value;
    const auto n = static_cast<std::size_t>(period_value);
    const std::size_t first_row = std::max(from, n - 1);
    if (first_row >= rows) return result;
    IndicatorSeries& mfi = *result;

    // The flows of every row some recomputed window reads; earlier rows are unchanged,
    // so recomputing their flows from the table gives what a full pass would.
    const std::size_t start = first_row + 1 - n;
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    const auto volume = table.volumes();
    const auto typical = [&](std::size_t i) { return (high[i] + low[i] + close[i]) / 3.0; };
    std::vector<double> positive(rows - start, 0.0);
    std::vector<double> negative(rows - start, 0.0);
    double previous = start > 0 ? typical(start - 1) : NaN;
    for (std::size_t i = start; i < rows; ++i) {
        const double current = typical(i);
        if (i > 0) {
            if (current > previous) positive[i - start] = current * volume[i];
            if (current < previous) negative[i - start] = current * volume[i];
        }
        previous = current;
    }

    std::vector<double> positive_sums(rows - first_row);
    std::vector<double> negative_sums(rows - first_row);
    window_sums(positive, n, positive_sums);
    window_sums(negative, n, negative_sums);
    for (std::size_t i = first_row; i < rows; ++i) {
        const double up = positive_sums[i - first_row];
        const double down = negative_sums[i - first_row];
        if (down != 0.0) {
            mfi[i] = 100.0 - 100.0 / (1.0 + up / down);
        } else {
            mfi[i] = up > 0.0 ? 100.0 : NaN;
        }
    }
    return result;
}

SeriesHandle MFIIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    require_volume(table);
    return memoised_series(signature(table), [&] { return compute(table, 0, nullptr); });
}

IndicatorResult MFIIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const auto from = memo_period_ == period()
                          ? tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0)
                          : std::nullopt;
    if (!from) return calculate(table);
    require_volume(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
