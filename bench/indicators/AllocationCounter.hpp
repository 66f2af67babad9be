// bench/indicators/AllocationCounter.hpp
//
// Counts the heap allocations made through operator new in this benchmark
// program, so a benchmark can report how many a stretch of work made.
#pragma once

#include <cstdint>

namespace tav::indicators::bench {

//! Allocations through operator new since the program started.
[[nodiscard]] std::uint64_t allocation_count() noexcept;

}  // namespace tav::indicators::bench
