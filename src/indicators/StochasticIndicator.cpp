// indicators/StochasticIndicator.cpp
#include "indicators/StochasticIndicator.hpp"

#include <algorithm>
#include <cctype>
#include <span>
#include <vector>

#include "indicators/indicator_math.hpp"
#include "indicators/ohlcv_signature.hpp"
#include "indicators/result_storage.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {
namespace {

constexpr int DEFAULT_K_PERIOD = 14;
constexpr int DEFAULT_D_PERIOD = 3;
constexpr int DEFAULT_SLOWING = 3;

//! out[i] for i in [from, size): the mean of input[i - n + 1 .. i], NaN unless all n are defined.
void mean_smoothing(std::span<const double> input, std::size_t n, std::size_t from, std::span<double> out) {
    const std::size_t size = input.size();
    const std::size_t first = std::max(from, n - 1);
    if (first >= size) return;
    const std::span<double> target = out.subspan(first, size - first);
    window_sums(input.subspan(first + 1 - n), n, target);
    const auto divisor = static_cast<double>(n);
    for (double& value : target) value /= divisor;
}

//! The full calculation's exponential smoothing: shown once n defined inputs were seen.
void exponential_smoothing_full(std::span<const double> input, std::size_t n, std::span<double> out) {
    ExponentialMean mean(2.0 / (static_cast<double>(n) + 1.0));
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double value = mean.add(input[i]);
        out[i] = mean.defined_inputs() >= n ? value : NaN;
    }
}

//! The tail update's exponential smoothing of rows [from, size), from > 0: the previous row's
//! value continued, or where that is undefined the mean of the last n defined inputs so far.
void exponential_smoothing_tail(std::span<const double> input, std::size_t n, std::size_t from,
                                std::span<double> out) {
    const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
    // The last n defined inputs, oldest first at `head`; never more than there are rows.
    const std::size_t capacity = std::min(n, input.size());
    std::vector<double> recent(capacity);
    std::size_t head = 0;
    std::size_t count = 0;
    const auto push = [&](double value) {
        if (count < capacity) {
            recent[(head + count) % capacity] = value;
            ++count;
        } else {
            recent[head] = value;
            head = (head + 1) % capacity;
        }
    };
    // Seed the window from the rows before `from`: the newest defined ones, gathered backwards.
    std::vector<double> earlier;
    for (std::size_t i = from; i > 0 && earlier.size() < capacity; --i) {
        if (!std::isnan(input[i - 1])) earlier.push_back(input[i - 1]);
    }
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) push(*it);

    for (std::size_t i = from; i < input.size(); ++i) {
        const double x = input[i];
        if (!std::isnan(x)) push(x);
        const double previous = out[i - 1];
        if (std::isnan(previous)) {
            if (count < n) {
                out[i] = NaN;
                continue;
            }
            double sum = 0.0;
            for (std::size_t k = 0; k < count; ++k) sum += recent[(head + k) % capacity];
            out[i] = sum / static_cast<double>(n);
        } else {
            out[i] = std::isnan(x) ? NaN : exponential_step(previous, x, alpha);
        }
    }
}

}  // namespace

core::Json StochasticIndicator::seeded(core::Json settings) {
    settings = settings_object(std::move(settings));
    if (!settings.contains("k_period")) {
        settings["k_period"] = settings.contains("period") ? settings["period"] : core::Json(DEFAULT_K_PERIOD);
    }
    seed_setting(settings, "d_period", DEFAULT_D_PERIOD);
    seed_setting(settings, "slowing", DEFAULT_SLOWING);
    seed_setting(settings, "smoothing_method", "SMA");
    seed_setting(settings, "d_color", "#F59E0B");
    return settings;
}

StochasticIndicator::StochasticIndicator(core::Json settings, bool visible, std::optional<std::string> indicator_id)
    : BaseIndicator(CLASS_INFO, "Stochastic", seeded(std::move(settings)), visible, std::move(indicator_id)) {}

int StochasticIndicator::k_period() const {
    return setting_to_int_at_least(find_setting(settings(), "k_period"), 1, DEFAULT_K_PERIOD);
}

int StochasticIndicator::d_period() const {
    return setting_to_int_at_least(find_setting(settings(), "d_period"), 1, DEFAULT_D_PERIOD);
}

int StochasticIndicator::slowing() const {
    return setting_to_int_at_least(find_setting(settings(), "slowing"), 1, DEFAULT_SLOWING);
}

std::string_view StochasticIndicator::smoothing_method() const {
    const core::Json* value = find_setting(settings(), "smoothing_method");
    if (value == nullptr || value->is_null()) return "SMA";
    std::string text = setting_text(*value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text == "EMA" ? "EMA" : "SMA";
}

std::string StochasticIndicator::display_name() const {
    return name_with(std::to_string(k_period()) + ", " + std::to_string(d_period()) + ", " +
                     std::to_string(slowing()));
}

StochasticIndicator::Parameters StochasticIndicator::parameters() const {
    return Parameters{k_period(), d_period(), slowing(), smoothing_method() == "EMA"};
}

IndicatorCacheKey StochasticIndicator::signature(const core::CandleSeries& table, const Parameters& parameters) const {
    IndicatorCacheKey key = hlc_signature(lineage_identity(table), table);
    key.add(parameters.k).add(parameters.d).add(parameters.slowing).add(parameters.ema ? 1 : 0);
    return key;
}

std::shared_ptr<IndicatorOutputs> StochasticIndicator::compute(const core::CandleSeries& table,
                                                               const Parameters& parameters, std::size_t from,
                                                               const IndicatorOutputs* stored) {
    const std::size_t rows = table.size();
    // raw %K is private, so it always continues in place; its room is taken before
    // anything changes, so a failed allocation leaves it matching the memo.
    if (raw_k_.capacity() < rows) raw_k_.reserve(reserved_rows(rows));
    const std::shared_ptr<IndicatorOutputs> result = continued_result({"k", "d"}, from, rows, stored);
    continue_series(raw_k_, from, rows);
    memo_parameters_ = parameters;
    if (from >= rows) return result;

    const auto window = static_cast<std::size_t>(parameters.k);
    std::vector<double> highest(rows - from);
    std::vector<double> lowest(rows - from);
    rolling_extreme(table.highs(), window, Extreme::HIGHEST, from, highest);
    rolling_extreme(table.lows(), window, Extreme::LOWEST, from, lowest);
    const auto close = table.closes();
    for (std::size_t i = from; i < rows; ++i) {
        const double range = highest[i - from] - lowest[i - from];
        raw_k_[i] = range == 0.0 ? NaN : 100.0 * (close[i] - lowest[i - from]) / range;
    }

    IndicatorSeries& k = result->series(0);
    IndicatorSeries& d = result->series(1);
    const auto slowing = static_cast<std::size_t>(parameters.slowing);
    const auto d_period = static_cast<std::size_t>(parameters.d);
    if (!parameters.ema) {
        mean_smoothing(raw_k_, slowing, from, k);
        mean_smoothing(k, d_period, from, d);
    } else if (from == 0) {
        exponential_smoothing_full(raw_k_, slowing, k);
        exponential_smoothing_full(k, d_period, d);
    } else {
        exponential_smoothing_tail(raw_k_, slowing, from, k);
        exponential_smoothing_tail(k, d_period, from, d);
    }
    return result;
}

OutputsHandle StochasticIndicator::calculate_outputs(const core::CandleSeries& table) {
    if (table.empty()) return std::make_shared<const IndicatorOutputs>(IndicatorOutputs{{"k", "d"}, 0});
    const Parameters current = parameters();
    return memoised_outputs(signature(table, current), [&] { return compute(table, current, 0, nullptr); });
}

SeriesHandle StochasticIndicator::calculate(const core::CandleSeries& table) {
    return output_handle(calculate_outputs(table), "k");
}

IndicatorResult StochasticIndicator::update_incremental(const core::CandleSeries& table, std::int64_t changed_from) {
    const IndicatorOutputs* stored = stored_outputs();
    const std::size_t stored_rows = stored != nullptr ? stored->series(0).size() : 0;
    const Parameters current = parameters();
    // Spliced onto rows of other parameters the lines would be neither oscillator.
    const bool usable = raw_k_.size() == stored_rows && memo_parameters_ == current;
    const auto from = usable ? tail_start(changed_from, table.size(), stored_rows) : std::nullopt;
    if (!from) return calculate_outputs(table);
    std::shared_ptr<IndicatorOutputs> result = compute(table, current, *from, stored);
    store_memo(std::nullopt, result);
    return result;
}

}  // namespace tav::indicators
