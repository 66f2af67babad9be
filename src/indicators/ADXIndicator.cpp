// indicators/ADXIndicator.cpp
#include "indicators/ADXIndicator.hpp"

#include <algorithm>
#include <cmath>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::Json ADXIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "adx_color", "#FACC15");
    seed_setting(settings, "plus_di_color", "#22C55E");
    seed_setting(settings, "minus_di_color", "#EF4444");
    for (const char* key : {"adx", "plus_di", "minus_di"}) {
        seed_setting(settings, std::string(key) + "_width", 2);
        seed_setting(settings, std::string(key) + "_style", "solid");
    }
    if (!settings.contains("color")) settings["color"] = settings["adx_color"];
    return settings;
}

ADXIndicator::ADXIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "ADX", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

std::string ADXIndicator::display_name() const { return name_with(std::to_string(period())); }

IndicatorCacheKey ADXIndicator::signature(const core::CandleSeries& table) const {
    IndicatorCacheKey key = hlc_signature(lineage_identity(table), table);
    key.add(period());
    return key;
}

std::shared_ptr<IndicatorOutputs> ADXIndicator::compute(const core::CandleSeries& table, std::size_t from,
                                                        const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    // The smoothing state is private, so it always continues in place; room for
    // every array is taken before any changes, so a failed allocation leaves the
    // state matching the memo.
    for (IndicatorSeries* state : {&smoothing_.true_range, &smoothing_.plus_movement, &smoothing_.minus_movement}) {
        if (state->capacity() < rows) state->reserve(reserved_rows(rows));
    }
    const std::shared_ptr<IndicatorOutputs> result = continued_result({"adx", "plus_di", "minus_di"}, from, rows, stored);
    for (IndicatorSeries* state : {&smoothing_.true_range, &smoothing_.plus_movement, &smoothing_.minus_movement}) {
        continue_series(*state, from, rows);
    }
    IndicatorSeries& adx = result->series(0);
    IndicatorSeries& plus_di = result->series(1);
    IndicatorSeries& minus_di = result->series(2);
    Smoothing& next = smoothing_;

    const double alpha = 1.0 / static_cast<double>(period());
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    double range = from > 0 ? next.true_range[from - 1] : NaN;
    double plus = from > 0 ? next.plus_movement[from - 1] : NaN;
    double minus = from > 0 ? next.minus_movement[from - 1] : NaN;
    double average = from > 0 ? adx[from - 1] : NaN;
    for (std::size_t i = from; i < rows; ++i) {
        double plus_dm = 0.0;
        double minus_dm = 0.0;
        if (i > 0) {
            const double up = high[i] - high[i - 1];
            const double down = low[i - 1] - low[i];
            if (up > down && up > 0.0) plus_dm = up;
            if (down > up && down > 0.0) minus_dm = down;
        }
        range = smoothing_step(range, true_range(high, low, close, i), alpha);
        plus = smoothing_step(plus, plus_dm, alpha);
        minus = smoothing_step(minus, minus_dm, alpha);
        next.true_range[i] = range;
        next.plus_movement[i] = plus;
        next.minus_movement[i] = minus;

        const double pdi = range == 0.0 ? NaN : 100.0 * plus / range;
        const double mdi = range == 0.0 ? NaN : 100.0 * minus / range;
        const double sum = pdi + mdi;
        const double dx = std::isnan(pdi) || std::isnan(mdi) || sum == 0.0 ? NaN : 100.0 * std::fabs(pdi - mdi) / sum;
        average = smoothing_step(average, dx, alpha);
        plus_di[i] = pdi;
        minus_di[i] = mdi;
        adx[i] = average;
    }
    return result;
}

OutputsHandle ADXIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"adx", "plus_di", "minus_di"}, 0});
    return memoised_outputs(signature(table), [&] { return compute(table, 0, nullptr); });
}

SeriesHandle ADXIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "adx");
}

IndicatorResult ADXIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const std::size_t stored_rows = stored != nullptr ? stored->series(0).size() : 0;
    const bool state_complete = smoothing_.true_range.size() == stored_rows &&
                                smoothing_.plus_movement.size() == stored_rows &&
                                smoothing_.minus_movement.size() == stored_rows;
    const auto from = state_complete ? tail_start(changed_from, table.size(), stored_rows) : std::nullopt;
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, *from, stored);
    store_memo(signature(table), result);
    return result;
}

}  // namespace tav::indicators
