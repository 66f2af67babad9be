// indicators/indicator_math.cpp
#include "indicators/indicator_math.hpp"

#include <algorithm>
#include <vector>

namespace tav::indicators {

double true_range(std::span<const double> high, std::span<const double> low, std::span<const double> close,
                  std::size_t row) noexcept {
    const double range = high[row] - low[row];
    if (row == 0) return range;
    const double previous_close = close[row - 1];
    double largest = NaN;
    for (double term : {range, std::fabs(high[row] - previous_close), std::fabs(low[row] - previous_close)}) {
        if (!std::isnan(term) && (std::isnan(largest) || term > largest)) largest = term;
    }
    return largest;
}

void rolling_extreme(std::span<const double> values, std::size_t window, Extreme kind, std::size_t from,
                     std::span<double> out) {
    const std::size_t size = values.size();
    if (from >= size) return;
    if (window == 0) window = 1;
    const std::size_t start = from + 1 >= window ? from + 1 - window : 0;

    // Indexes of candidates, oldest first, values strictly improving toward the
    // front; a ring of capacity `window` (never more than that many are live).
    const std::size_t capacity = std::min(window, size - start);
    std::vector<std::size_t> ring(capacity);
    std::size_t head = 0;
    std::size_t count = 0;
    const auto at = [&](std::size_t position) -> std::size_t& { return ring[(head + position) % capacity]; };
    const auto dominates = [kind](double newer, double older) {
        return kind == Extreme::HIGHEST ? newer >= older : newer <= older;
    };

    bool seen_nan = false;
    std::size_t last_nan = 0;
    for (std::size_t i = start; i < size; ++i) {
        // Expire first, so the ring never holds more than `window` entries.
        const bool full = i + 1 >= window;
        if (full) {
            const std::size_t first = i + 1 - window;
            while (count > 0 && at(0) < first) {
                head = (head + 1) % capacity;
                --count;
            }
        }
        const double value = values[i];
        if (std::isnan(value)) {
            seen_nan = true;
            last_nan = i;
        } else {
            while (count > 0 && dominates(value, values[at(count - 1)])) --count;
            at(count) = i;
            ++count;
        }
        if (i < from) continue;
        if (!full || (seen_nan && last_nan + window > i) || count == 0) {
            out[i - from] = NaN;
        } else {
            out[i - from] = values[at(0)];
        }
    }
}

void rolling_midpoint(std::span<const double> high, std::span<const double> low, std::size_t window,
                      std::size_t from, std::span<double> out) {
    if (from >= high.size()) return;
    std::vector<double> lowest(high.size() - from);
    rolling_extreme(high, window, Extreme::HIGHEST, from, out);
    rolling_extreme(low, window, Extreme::LOWEST, from, lowest);
    for (std::size_t k = 0; k < lowest.size(); ++k) out[k] = (out[k] + lowest[k]) / 2.0;
}

WindowMean window_mean(std::span<const double> window) noexcept {
    if (window.empty()) return {};
    const double first = window[0];
    double sum = 0.0;
    bool all_equal = true;
    for (double value : window) {
        sum += value;
        all_equal = all_equal && value == first;
    }
    if (all_equal) return {first, true};
    return {sum / static_cast<double>(window.size()), false};
}

namespace {

// Rows per block: the accumulators stay in L1 while every window offset streams past them.
constexpr std::size_t SUM_BLOCK = 256;

template <bool WEIGHTED>
void blocked_window_sums(std::span<const double> values, std::size_t window, std::span<double> out) noexcept {
    for (std::size_t begin = 0; begin < out.size(); begin += SUM_BLOCK) {
        const std::size_t count = std::min(SUM_BLOCK, out.size() - begin);
        double* __restrict acc = out.data() + begin;
        std::fill_n(acc, count, 0.0);
        for (std::size_t k = 0; k < window; ++k) {
            const double* __restrict src = values.data() + begin + k;
            if constexpr (WEIGHTED) {
                const double weight = static_cast<double>(k + 1);
                for (std::size_t j = 0; j < count; ++j) acc[j] += weight * src[j];
            } else {
                for (std::size_t j = 0; j < count; ++j) acc[j] += src[j];
            }
        }
    }
}

}  // namespace

void window_sums(std::span<const double> values, std::size_t window, std::span<double> out) noexcept {
    blocked_window_sums<false>(values, window, out);
}

void weighted_window_sums(std::span<const double> values, std::size_t window, std::span<double> out) noexcept {
    blocked_window_sums<true>(values, window, out);
}

}  // namespace tav::indicators
