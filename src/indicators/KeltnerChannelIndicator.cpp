// indicators/KeltnerChannelIndicator.cpp
#include "indicators/KeltnerChannelIndicator.hpp"

#include "core/NumberText.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/band_styles.hpp"
#include "indicators/indicator_math.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::Json KeltnerChannelIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "ema_period", 20);
    seed_setting(settings, "atr_period", 10);
    seed_setting(settings, "atr_multiplier", 2.0);
    seed_setting(settings, "price_source", "close");
    initialize_band_styles(settings);
    return settings;
}

KeltnerChannelIndicator::KeltnerChannelIndicator(core::Json settings, bool visible,
                                                 std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Keltner Channel", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

int KeltnerChannelIndicator::ema_period() const {
    return setting_to_int_at_least(find_setting(settings(), "ema_period"), 1, 20);
}

int KeltnerChannelIndicator::atr_period() const {
    return setting_to_int_at_least(find_setting(settings(), "atr_period"), 1, 10);
}

double KeltnerChannelIndicator::atr_multiplier() const {
    return setting_to_non_negative(find_setting(settings(), "atr_multiplier"), 2.0);
}

std::string_view KeltnerChannelIndicator::price_source() const {
    return normalized_price_source(find_setting(settings(), "price_source"));
}

std::string KeltnerChannelIndicator::display_name() const {
    return name_with(std::to_string(ema_period()) + ", " + std::to_string(atr_period()) + ", " +
                     core::format_general(atr_multiplier(), 6) + ", " + std::string(price_source()));
}

KeltnerChannelIndicator::Parameters KeltnerChannelIndicator::parameters() const {
    return Parameters{ema_period(), atr_period(), atr_multiplier(), price_source_from_name(price_source())};
}

IndicatorCacheKey KeltnerChannelIndicator::signature(const core::CandleSeries& table, const Parameters& parameters) {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    key.add(price_at(table, parameters.source, last));
    key.add(parameters.ema_period).add(parameters.atr_period).add(parameters.multiplier);
    key.add(static_cast<int>(parameters.source));
    return key;
}

std::shared_ptr<IndicatorOutputs> KeltnerChannelIndicator::compute(const core::CandleSeries& table,
                                                                   const Parameters& parameters, std::size_t from,
                                                                   const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    // Room for the ATR is taken before anything changes, so a failed allocation
    // leaves it matching the memo.
    if (atr_.capacity() < rows) atr_.reserve(reserved_rows(rows));
    const std::shared_ptr<IndicatorOutputs> result = continued_result({"upper", "middle", "lower"}, from, rows, stored);
    continue_series(atr_, from, rows);
    wilder_average_true_range(table, parameters.atr_period, from, atr_, UndefinedRange::PROPAGATE);

    IndicatorSeries& upper = result->series(0);
    IndicatorSeries& middle = result->series(1);
    IndicatorSeries& lower = result->series(2);
    const double alpha = 2.0 / (static_cast<double>(parameters.ema_period) + 1.0);
    const double m = parameters.multiplier;
    for (std::size_t i = from; i < rows; ++i) {
        const double price = price_at(table, parameters.source, i);
        const double average = i == 0 ? price : (1.0 - alpha) * middle[i - 1] + alpha * price;
        middle[i] = average;
        upper[i] = average + m * atr_[i];
        lower[i] = average - m * atr_[i];
    }
    memo_parameters_ = parameters;
    return result;
}

OutputsHandle KeltnerChannelIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) {
        return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"upper", "middle", "lower"}, 0});
    }
    const Parameters current = parameters();
    return memoised_outputs(signature(table, current), [&] { return compute(table, current, 0, nullptr); });
}

SeriesHandle KeltnerChannelIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "middle");
}

IndicatorResult KeltnerChannelIndicator::update_incremental(const core::CandleSeries& table,
                                                            std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const std::size_t stored_rows = stored != nullptr ? stored->at("middle").size() : 0;
    const Parameters current = parameters();
    const auto from = atr_.size() == stored_rows ? tail_start(changed_from, table.size(), stored_rows) : std::nullopt;
    if (!from || memo_parameters_ != current) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, current, *from, stored);
    store_memo(signature(table, current), result);
    return result;
}

}  // namespace tav::indicators
