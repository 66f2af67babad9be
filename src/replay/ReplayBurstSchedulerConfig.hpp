// replay/ReplayBurstSchedulerConfig.hpp
#pragma once

#include <cstdint>

#include "storage/ApplicationLayout.hpp"

namespace tav::replay {

//! How long one MAX-speed burst may hold the GUI thread, and how many units it may run.
struct ReplayBurstSchedulerConfig {
    static constexpr double DEFAULT_BURST_BUDGET_MS = 12.0;
    static constexpr std::int64_t DEFAULT_MAXIMUM_UNITS_PER_BURST = 100000;
    static constexpr double MINIMUM_BURST_BUDGET_MS = 1.0;
    static constexpr std::int64_t MINIMUM_UNITS_PER_BURST = 1;

    double burst_budget_ms = DEFAULT_BURST_BUDGET_MS;
    std::int64_t maximum_units_per_burst = DEFAULT_MAXIMUM_UNITS_PER_BURST;

    //! Reads OVT_BURST_BUDGET_MS (a decimal number) and OVT_BURST_MAX_UNITS (an
    //! integer). Unset, unparsable or non-finite values give the defaults;
    //! smaller values are raised to the minimum (1 ms, 1 unit). Never throws
    //! for bad values.
    [[nodiscard]] static ReplayBurstSchedulerConfig from_environment(
        const storage::EnvironmentLookup& environment = storage::process_environment());
};

}  // namespace tav::replay
