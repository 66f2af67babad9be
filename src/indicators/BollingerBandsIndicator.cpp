// indicators/BollingerBandsIndicator.cpp
#include "indicators/BollingerBandsIndicator.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/NumberText.hpp"
#include "indicators/band_styles.hpp"
#include "indicators/indicator_math.hpp"
#include "indicators/price_series.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::Json BollingerBandsIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "std_multiplier", 2.0);
    seed_setting(settings, "price_source", "close");
    initialize_band_styles(settings);
    return settings;
}

BollingerBandsIndicator::BollingerBandsIndicator(core::Json settings, bool visible,
                                                 std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Bollinger Bands", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

double BollingerBandsIndicator::std_multiplier() const {
    const core::Json* value = find_setting(settings(), "std_multiplier");
    const auto number = value != nullptr ? setting_to_double(*value) : std::nullopt;
    if (!number || !std::isfinite(*number)) return 2.0;
    return std::max(0.0, *number);
}

std::string_view BollingerBandsIndicator::price_source() const {
    return normalized_price_source(find_setting(settings(), "price_source"));
}

std::string BollingerBandsIndicator::display_name() const {
    return name_with(std::to_string(period()) + ", " + core::format_general(std_multiplier(), 6) + ", " +
                     std::string(price_source()));
}

IndicatorCacheKey BollingerBandsIndicator::signature(const core::CandleSeries& table) const {
    const std::size_t last = table.size() - 1;
    const PriceSource source = price_source_from_name(price_source());
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(price_at(table, source, last));
    key.add(period()).add(std_multiplier()).add(static_cast<int>(source));
    return key;
}

std::shared_ptr<IndicatorOutputs> BollingerBandsIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                             const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    const std::size_t n = static_cast<std::size_t>(period());
    const double k = std_multiplier();
    const std::shared_ptr<IndicatorOutputs> result = continued_result({"upper", "middle", "lower"}, from, rows, stored);
    if (from >= rows || n > rows) return result;
    IndicatorSeries& upper = result->series(0);
    IndicatorSeries& middle = result->series(1);
    IndicatorSeries& lower = result->series(2);

    const PriceSource source = price_source_from_name(price_source());
    const std::size_t first_row = std::max(from, n - 1);
    const std::size_t start = first_row + 1 - n;
    IndicatorSeries prices(rows - start);
    for (std::size_t i = start; i < rows; ++i) prices[i - start] = price_at(table, source, i);

    for (std::size_t i = first_row; i < rows; ++i) {
        const std::span<const double> window(prices.data() + (i + 1 - n - start), n);
        const WindowMean mean = window_mean(window);
        double sigma = 0.0;
        if (!mean.all_equal) {
            double squares = 0.0;
            for (double value : window) squares += (value - mean.mean) * (value - mean.mean);
            sigma = std::sqrt(squares / static_cast<double>(n));
        }
        middle[i] = mean.mean;
        upper[i] = mean.mean + k * sigma;
        lower[i] = mean.mean - k * sigma;
    }
    return result;
}

OutputsHandle BollingerBandsIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) {
        return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"upper", "middle", "lower"}, 0});
    }
    return memoised_outputs(signature(table), [&] { return compute(table, 0, nullptr); });
}

SeriesHandle BollingerBandsIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "middle");
}

IndicatorResult BollingerBandsIndicator::update_incremental(const core::CandleSeries& table,
                                                            std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const auto from = tail_start(changed_from, table.size(), stored != nullptr ? stored->at("middle").size() : 0);
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
