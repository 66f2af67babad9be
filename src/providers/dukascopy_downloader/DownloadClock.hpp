// providers/dukascopy_downloader/DownloadClock.hpp
//
// The time and chance sources of a download, injected so tests can drive
// them: a monotonic clock in seconds and a uniform random draw.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace tav::providers::dukascopy {

//! Seconds on a monotonic scale; only differences mean anything.
using MonotonicClock = std::function<double()>;

//! A uniform draw in [low, high]. Not thread-safe: callers draw under their own lock.
using UniformSource = std::function<double(double low, double high)>;

//! The process's monotonic performance counter.
[[nodiscard]] MonotonicClock performance_clock();

//! A uniform source seeded with `seed`, or from the system's entropy when absent.
[[nodiscard]] UniformSource uniform_source(std::optional<std::uint64_t> seed = std::nullopt);

//! `value` rounded to 6 decimals, as every reported time and rate is.
[[nodiscard]] double round6(double value) noexcept;

}  // namespace tav::providers::dukascopy
