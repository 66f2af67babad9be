// indicators/indicator_math.hpp
//
// The row kernels the calculators share. A full calculation and a tail update
// run the very same kernel from a different first row, which is what makes
// their results interchangeable: windowed values come out bit for bit equal,
// recursive ones continue from the stored previous row.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace tav::indicators {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

//! One step of the exponential smoothing s(i) = (1 - alpha) * s(i - 1) + alpha * x(i):
//! no value until the first defined input, which seeds it; an undefined input repeats the previous value.
[[nodiscard]] inline double smoothing_step(double previous, double input, double alpha) noexcept {
    if (std::isnan(input)) return previous;
    if (std::isnan(previous)) return input;
    return (1.0 - alpha) * previous + alpha * input;
}

//! One step of the same recursion as a tail update walks it: an undefined previous value is
//! seeded by the input, an undefined input makes the row undefined, and an input equal to the
//! previous value keeps it exactly, so a constant series stays constant to the bit.
[[nodiscard]] inline double exponential_step(double previous, double input, double alpha) noexcept {
    if (std::isnan(previous)) return input;
    if (input == previous) return previous;
    return (1.0 - alpha) * previous + alpha * input;
}

//! The exponential mean a full calculation walks row by row: seeded by the first defined input,
//! carried unchanged over undefined inputs while the carried mean's weight keeps decaying, so an
//! input after a gap of k rows meets the mean with weight (1 - alpha)^(k + 1) against alpha.
//! Without gaps each step is exponential_step's, bit for bit (the weights then add up to exactly 1).
class ExponentialMean {
public:
    explicit ExponentialMean(double alpha) noexcept : alpha_(alpha) {}

    //! Takes the next row's input and gives the mean after it; NaN before the first defined input.
    double add(double input) noexcept {
        if (std::isnan(mean_)) {
            if (!std::isnan(input)) {
                mean_ = input;
                weight_ = 1.0;
                defined_ = 1;
            }
            return mean_;
        }
        weight_ *= 1.0 - alpha_;
        if (!std::isnan(input)) {
            ++defined_;
            if (input != mean_) mean_ = (weight_ * mean_ + alpha_ * input) / (weight_ + alpha_);
            weight_ = 1.0;
        }
        return mean_;
    }
    //! How many defined inputs it has taken.
    [[nodiscard]] std::size_t defined_inputs() const noexcept { return defined_; }

private:
    double alpha_;
    double mean_ = NaN;
    double weight_ = 0.0;
    std::size_t defined_ = 0;
};

//! The true range of `row`: the largest of high - low, |high - previous close| and
//! |low - previous close| (undefined terms left out); high - low on row 0.
[[nodiscard]] double true_range(std::span<const double> high, std::span<const double> low,
                                std::span<const double> close, std::size_t row) noexcept;

enum class Extreme { HIGHEST, LOWEST };

//! out[i - from] = the highest (lowest) of values[i - window + 1 .. i] for i in [from, size):
//! NaN without a full window or when the window holds a NaN. Monotonic deque: O(size - from + window)
//! whatever the window length. `out` has size - from entries.
void rolling_extreme(std::span<const double> values, std::size_t window, Extreme kind, std::size_t from,
                     std::span<double> out);

//! out[i - from] = (highest high + lowest low) / 2 over the window of row i, for i in [from, size).
void rolling_midpoint(std::span<const double> high, std::span<const double> low, std::size_t window,
                      std::size_t from, std::span<double> out);

//! The mean of `window` and whether all its values are equal (then the mean is that value exactly).
struct WindowMean {
    double mean = NaN;
    bool all_equal = false;
};
[[nodiscard]] WindowMean window_mean(std::span<const double> window) noexcept;

//! out[j] = values[j] + values[j + 1] + ... + values[j + window - 1], summed oldest first,
//! for every full window: `out` has values.size() - window + 1 entries (window >= 1).
//! Each entry is its own direct sum, so the value of a row does not depend on
//! where a calculation started: a tail update reproduces a full one bit for bit.
//! Rows are summed in blocks so that the compiler can vectorise across them.
void window_sums(std::span<const double> values, std::size_t window, std::span<double> out) noexcept;

//! Like window_sums with the weights 1, 2, ..., window from the oldest value to the newest.
void weighted_window_sums(std::span<const double> values, std::size_t window, std::span<double> out) noexcept;

}  // namespace tav::indicators
