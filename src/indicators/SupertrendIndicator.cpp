// indicators/SupertrendIndicator.cpp
#include "indicators/SupertrendIndicator.hpp"

#include "core/NumberText.hpp"
#include "indicators/ATRIndicator.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

core::Json SupertrendIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "atr_period", 10);
    seed_setting(settings, "atr_multiplier", 3.0);
    return settings;
}

SupertrendIndicator::SupertrendIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Supertrend", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

int SupertrendIndicator::atr_period() const {
    return setting_to_int_at_least(find_setting(settings(), "atr_period"), 1, 10);
}

double SupertrendIndicator::atr_multiplier() const {
    return setting_to_non_negative(find_setting(settings(), "atr_multiplier"), 3.0);
}

std::string SupertrendIndicator::display_name() const {
    return name_with(std::to_string(atr_period()) + ", " + core::format_general(atr_multiplier(), 6));
}

SupertrendIndicator::Parameters SupertrendIndicator::parameters() const {
    return Parameters{atr_period(), atr_multiplier()};
}

IndicatorCacheKey SupertrendIndicator::signature(const core::CandleSeries& table, const Parameters& parameters) {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.highs()[last]).add(table.lows()[last]).add(table.closes()[last]);
    key.add(parameters.atr_period).add(parameters.multiplier);
    return key;
}

bool SupertrendIndicator::state_matches(std::size_t rows) const noexcept {
    return atr_.size() == rows && final_upper_.size() == rows && final_lower_.size() == rows &&
           bullish_.size() == rows;
}

std::shared_ptr<IndicatorSeries> SupertrendIndicator::compute(const core::CandleSeries& table,
                                                              const Parameters& parameters, std::size_t from,
                                                              const IndicatorSeries* stored) {
    const std::size_t rows = table.size();
    // Room for the state is taken before anything changes, so a failed
    // allocation leaves it matching the memo.
    for (IndicatorSeries* state : {&atr_, &final_upper_, &final_lower_}) {
        if (state->capacity() < rows) state->reserve(reserved_rows(rows));
    }
    if (bullish_.capacity() < rows) bullish_.reserve(reserved_rows(rows));
    const std::shared_ptr<IndicatorSeries> result = continued_result(from, rows, stored);
    for (IndicatorSeries* state : {&atr_, &final_upper_, &final_lower_}) continue_series(*state, from, rows);
    bullish_.resize(from);
    bullish_.resize(rows, 0);
    wilder_average_true_range(table, parameters.atr_period, from, atr_, UndefinedRange::PROPAGATE);

    IndicatorSeries& line = *result;
    const auto high = table.highs();
    const auto low = table.lows();
    const auto close = table.closes();
    const double m = parameters.multiplier;
    for (std::size_t i = from; i < rows; ++i) {
        const double mid = (high[i] + low[i]) / 2.0;
        const double basic_upper = mid + m * atr_[i];
        const double basic_lower = mid - m * atr_[i];
        if (i == 0) {
            final_upper_[0] = basic_upper;
            final_lower_[0] = basic_lower;
            line[0] = basic_upper;
            bullish_[0] = 0;
            continue;
        }
        const double upper_before = final_upper_[i - 1];
        const double lower_before = final_lower_[i - 1];
        const double upper =
            basic_upper < upper_before || close[i - 1] > upper_before ? basic_upper : upper_before;
        const double lower =
            basic_lower > lower_before || close[i - 1] < lower_before ? basic_lower : lower_before;
        // The trend is read from the line itself: on equal bands the bearish rule wins.
        double value = 0.0;
        if (line[i - 1] == upper_before) {
            value = close[i] <= upper ? upper : lower;
        } else {
            value = close[i] >= lower ? lower : upper;
        }
        final_upper_[i] = upper;
        final_lower_[i] = lower;
        line[i] = value;
        bullish_[i] = value == lower ? 1 : 0;
    }
    memo_parameters_ = parameters;
    return result;
}

SeriesHandle SupertrendIndicator::calculate(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorSeries>();
    const Parameters current = parameters();
    return memoised_series(signature(table, current), [&] { return compute(table, current, 0, nullptr); });
}

IndicatorResult SupertrendIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorSeries* stored = stored_series();
    const std::size_t stored_rows = stored != nullptr ? stored->size() : 0;
    const Parameters current = parameters();
    const auto from = state_matches(stored_rows) ? tail_start(changed_from, table.size(), stored_rows) : std::nullopt;
    if (!from || memo_parameters_ != current) return calculate(table);
    std::shared_ptr<IndicatorSeries> result = compute(table, current, *from, stored);
    store_memo(signature(table, current), result);
    return result;
}

}  // namespace tav::indicators
