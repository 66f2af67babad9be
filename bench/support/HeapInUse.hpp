// bench/support/HeapInUse.hpp
//
// The heap bytes held through operator new in the benchmark programs that
// link support/HeapInUse.cpp (the providers benchmarks), and their peak, so a
// benchmark can show what a step holds at most beyond what was held before.
// Blocks are counted at their usable size, from every thread.
#pragma once

#include <cstddef>

namespace tav::bench {

//! Bytes held now.
[[nodiscard]] std::size_t heap_in_use_bytes() noexcept;
//! The most held since the last reset.
[[nodiscard]] std::size_t heap_peak_bytes() noexcept;
//! Sets the peak back to what is held now, which it returns.
std::size_t reset_heap_peak() noexcept;

}  // namespace tav::bench
