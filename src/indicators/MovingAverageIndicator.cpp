// indicators/MovingAverageIndicator.cpp
#include "indicators/MovingAverageIndicator.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::Json MovingAverageIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "price_source", "close");
    return settings;
}

MovingAverageIndicator::MovingAverageIndicator(const IndicatorClassInfo& class_info, std::string name,
                                               core::Json settings, bool visible,
                                               std::optional<std::string> indicator_id)
    : BaseIndicator(class_info, std::move(name), seeded(std::move(settings)), visible, std::move(indicator_id)) {}

std::string_view MovingAverageIndicator::price_source() const {
    return normalized_price_source(find_setting(settings(), "price_source"));
}

std::string MovingAverageIndicator::display_name() const {
    return name_with(std::to_string(period()) + ", " + std::string(price_source()));
}

IndicatorCacheKey MovingAverageIndicator::signature(const core::CandleSeries& table, int period,
                                                    PriceSource source) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(price_at(table, source, last));
    add_last_inputs(key, table);
    key.add(period).add(static_cast<int>(source));
    return key;
}

std::shared_ptr<IndicatorSeries> MovingAverageIndicator::compute(const core::CandleSeries& table, int period,
                                                                 PriceSource source, std::size_t from,
                                                                 const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    const auto window = static_cast<std::size_t>(period);
    std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    const std::size_t first = std::max(from, window - 1);
    if (window <= rows && first < rows) {
        try {
            compute_rows(table, source, window, first, std::span<double>(result->data() + first, rows - first));
        } catch (...) {
            clear_cache();  // the memo's series may be half rewritten
            throw;
        }
    }
    return result;
}

void MovingAverageIndicator::remember(IndicatorCacheKey key, std::shared_ptr<IndicatorSeries> result, int period,
                                      PriceSource source) {
    store_memo(std::move(key), std::move(result));
    memo_period_ = period;
    memo_source_ = source;
}

SeriesHandle MovingAverageIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    require_inputs(table);
    const int n = period();
    const PriceSource source = price_source_from_name(price_source());
    IndicatorCacheKey key = signature(table, n, source);
    if (const SeriesHandle stored = cached_series(); stored && cache_key() && *cache_key() == key) return stored;
    std::shared_ptr<IndicatorSeries> result = compute(table, n, source, 0, nullptr);
    remember(std::move(key), result, n, source);
    return result;
}

IndicatorResult MovingAverageIndicator::update_incremental(const core::CandleSeries& table,
                                                           std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const int n = period();
    const PriceSource source = price_source_from_name(price_source());
    // A memo of other parameters would splice two different averages into one
    // line; the caller's promise covers rows, not a settings map it replaced.
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->size() : 0);
    if (!from || memo_period_ != n || memo_source_ != source) return calculate(table);
    require_inputs(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, n, source, *from, stored);
    remember(signature(table, n, source), result, n, source);
    return SeriesHandle(std::move(result));
}

}  // namespace tav::indicators
