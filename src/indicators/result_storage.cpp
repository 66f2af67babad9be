// indicators/result_storage.cpp
#include "indicators/result_storage.hpp"

#include <algorithm>

#include "indicators/indicator_math.hpp"

namespace tav::indicators {

std::size_t reserved_rows(std::size_t rows) noexcept { return rows + std::max<std::size_t>(rows / 8, 64); }

IndicatorSeries continued_series(const IndicatorSeries* previous, std::size_t keep, std::size_t rows) {
    IndicatorSeries series;
    series.reserve(reserved_rows(rows));
    if (previous != nullptr && keep > 0) series.assign(previous->begin(), previous->begin() + static_cast<std::ptrdiff_t>(keep));
    series.resize(rows, NaN);
    return series;
}

void continue_series(IndicatorSeries& series, std::size_t keep, std::size_t rows) {
    // Growing by a fixed fraction rather than doubling keeps the spare room
    // proportionate; the realloc is still amortised over many appended rows.
    if (series.capacity() < rows) series.reserve(reserved_rows(rows));
    series.resize(keep);
    series.resize(rows, NaN);
}

std::shared_ptr<IndicatorOutputs> continued_outputs(std::shared_ptr<IndicatorOutputs> exclusive,
                                                    const IndicatorOutputs* previous,
                                                    std::initializer_list<std::string_view> keys,
                                                    std::size_t keep, std::size_t rows) {
    if (exclusive) {
        // Reserve every series before touching any, so a failed allocation leaves the memo whole.
        for (std::size_t s = 0; s < exclusive->size(); ++s) {
            IndicatorSeries& series = exclusive->series(s);
            if (series.capacity() < rows) series.reserve(reserved_rows(rows));
        }
        for (std::size_t s = 0; s < exclusive->size(); ++s) continue_series(exclusive->series(s), keep, rows);
        return exclusive;
    }
    auto outputs = std::make_shared<IndicatorOutputs>(keys, 0);
    for (std::size_t s = 0; s < outputs->size(); ++s) {
        outputs->series(s) = continued_series(previous != nullptr ? &previous->series(s) : nullptr, keep, rows);
    }
    return outputs;
}

}  // namespace tav::indicators
