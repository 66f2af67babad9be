// ui/performance/process_stats.hpp
//
// The process counters of the native telemetry, from /proc and getrusage:
// the resident set (the working set of other systems) and the CPU time used.
#pragma once

#include <cstdint>
#include <optional>

namespace tav::ui {

//! Resident memory of this process in bytes; 0 when it cannot be read.
[[nodiscard]] std::uint64_t working_set_bytes() noexcept;
//! User plus system CPU seconds of this process; nullopt when unavailable.
[[nodiscard]] std::optional<double> process_cpu_seconds() noexcept;
//! Logical processors of the machine, at least 1.
[[nodiscard]] int logical_processor_count() noexcept;

}  // namespace tav::ui
