// bench/support/AllocationCounter.hpp
//
// Counts the heap allocations made through operator new in the benchmark
// programs that link it, so a benchmark can report how many a stretch of work made.
#pragma once

#include <cstdint>

namespace tav::bench {

//! Allocations through operator new since the program started.
[[nodiscard]] std::uint64_t allocation_count() noexcept;

}  // namespace tav::bench
