// replay/ReplayClock.hpp
//
// Time sources of playback as ports: a monotonic wall clock, the process CPU
// clock and a memory sampler. Instants are nanoseconds from an arbitrary
// origin; only differences mean anything.
#pragma once

#include <chrono>
#include <cstdint>

namespace tav::replay {

class ReplayClock {
public:
    virtual ~ReplayClock() = default;
    [[nodiscard]] virtual std::chrono::nanoseconds now() = 0;
};

class MemorySampler {
public:
    virtual ~MemorySampler() = default;
    //! Resident memory of the process in bytes; 0 when unknown. May throw (read as 0).
    [[nodiscard]] virtual std::int64_t sample_bytes() = 0;
};

//! The steady clock of the process (shared, stateless).
[[nodiscard]] ReplayClock& steady_replay_clock();
//! Process CPU time (shared, stateless).
[[nodiscard]] ReplayClock& process_cpu_replay_clock();
//! Resident set size from /proc/self/statm; 0 where that cannot be read.
[[nodiscard]] MemorySampler& process_memory_sampler();

}  // namespace tav::replay
