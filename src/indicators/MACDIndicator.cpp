// indicators/MACDIndicator.cpp
#include "indicators/MACDIndicator.hpp"

#include <algorithm>
#include <limits>

#include "indicators/indicator_math.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {
namespace {

constexpr int DEFAULT_FAST = 12;
constexpr int DEFAULT_SLOW = 26;
constexpr int DEFAULT_SIGNAL = 9;

double alpha_of(int period) noexcept { return 2.0 / (static_cast<double>(period) + 1.0); }

}  // namespace

core::Json MACDIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    seed_setting(settings, "fast_period", DEFAULT_FAST);
    seed_setting(settings, "slow_period", DEFAULT_SLOW);
    seed_setting(settings, "signal_period", DEFAULT_SIGNAL);
    seed_setting(settings, "signal_color", "#F59E0B");
    seed_setting(settings, "histogram_positive_color", "#22C55E");
    seed_setting(settings, "histogram_negative_color", "#EF4444");
    return settings;
}

MACDIndicator::MACDIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "MACD", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

int MACDIndicator::fast_period() const {
    // One below the largest int, so that a slow period above it still exists.
    const int fast = setting_to_int_at_least(find_setting(settings(), "fast_period"), 1, DEFAULT_FAST);
    return std::min(fast, std::numeric_limits<int>::max() - 1);
}

int MACDIndicator::slow_period() const {
    const int slow = setting_to_int_at_least(find_setting(settings(), "slow_period"), 1, DEFAULT_SLOW);
    return std::max(fast_period() + 1, slow);
}

int MACDIndicator::signal_period() const {
    return setting_to_int_at_least(find_setting(settings(), "signal_period"), 1, DEFAULT_SIGNAL);
}

std::string MACDIndicator::display_name() const {
    const Periods current = periods();
    return name_with(std::to_string(current.fast) + ", " + std::to_string(current.slow) + ", " +
                     std::to_string(current.signal));
}

MACDIndicator::Periods MACDIndicator::periods() const { return Periods{fast_period(), slow_period(), signal_period()}; }

IndicatorCacheKey MACDIndicator::signature(const core::CandleSeries& table, const Periods& periods) const {
    const std::size_t last = table.size() - 1;
    IndicatorCacheKey key(lineage_identity(table), table.size());
    key.add(table.times()[last]).add(table.closes()[last]);
    key.add(periods.fast).add(periods.slow).add(periods.signal);
    return key;
}

std::shared_ptr<IndicatorOutputs> MACDIndicator::compute(const core::CandleSeries& table, const Periods& periods,
                                                         std::size_t from, const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    // The averages are private, so they always continue in place; their room is
    // taken before anything changes, so a failed allocation leaves them matching the memo.
    for (IndicatorSeries* state : {&fast_average_, &slow_average_}) {
        if (state->capacity() < rows) state->reserve(reserved_rows(rows));
    }
    const std::shared_ptr<IndicatorOutputs> result =
        continued_result({"macd", "signal", "histogram"}, from, rows, stored);
    continue_series(fast_average_, from, rows);
    continue_series(slow_average_, from, rows);
    memo_periods_ = periods;
    IndicatorSeries& fast = fast_average_;
    IndicatorSeries& slow = slow_average_;
    IndicatorSeries& macd = result->series(0);
    IndicatorSeries& signal = result->series(1);
    IndicatorSeries& histogram = result->series(2);

    const double fast_alpha = alpha_of(periods.fast);
    const double slow_alpha = alpha_of(periods.slow);
    const double signal_alpha = alpha_of(periods.signal);
    const auto close = table.closes();
    if (from == 0) {
        ExponentialMean fast_mean(fast_alpha);
        ExponentialMean slow_mean(slow_alpha);
        ExponentialMean signal_mean(signal_alpha);
        for (std::size_t i = 0; i < rows; ++i) {
            fast[i] = fast_mean.add(close[i]);
            slow[i] = slow_mean.add(close[i]);
            macd[i] = fast[i] - slow[i];
            signal[i] = signal_mean.add(macd[i]);
            histogram[i] = macd[i] - signal[i];
        }
    } else {
        for (std::size_t i = from; i < rows; ++i) {
            fast[i] = exponential_step(fast[i - 1], close[i], fast_alpha);
            slow[i] = exponential_step(slow[i - 1], close[i], slow_alpha);
            macd[i] = fast[i] - slow[i];
            signal[i] = exponential_step(signal[i - 1], macd[i], signal_alpha);
            histogram[i] = macd[i] - signal[i];
        }
    }
    return result;
}

OutputsHandle MACDIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) {
        return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"macd", "signal", "histogram"}, 0});
    }
    const Periods current = periods();
    return memoised_outputs(signature(table, current), [&] { return compute(table, current, 0, nullptr); });
}

SeriesHandle MACDIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "macd");
}

IndicatorResult MACDIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const std::size_t stored_rows = stored != nullptr ? stored->series(0).size() : 0;
    const Periods current = periods();
    const bool usable = fast_average_.size() == stored_rows && slow_average_.size() == stored_rows &&
                        memo_periods_ == current;
    const auto from = usable ? tail_start(changed_from, table.size(), stored_rows) : std::nullopt;
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, current, *from, stored);
    store_memo(signature(table, current), result);
    return result;
}

}  // namespace tav::indicators
