// replay/ReplayBurstSchedulerConfig.cpp
#include "replay/ReplayBurstSchedulerConfig.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/NumberText.hpp"
#include "replay/replay_integer_text.hpp"

namespace tav::replay {

ReplayBurstSchedulerConfig ReplayBurstSchedulerConfig::from_environment(const storage::EnvironmentLookup& environment) {
    ReplayBurstSchedulerConfig config;
    if (const auto text = environment("OVT_BURST_BUDGET_MS")) {
        // An infinite budget would never hand the event loop back; treat it as unparsable.
        const std::optional<double> budget = core::parse_double(*text);
        if (budget && std::isfinite(*budget)) {
            config.burst_budget_ms = std::max(MINIMUM_BURST_BUDGET_MS, *budget);
        }
    }
    if (const auto text = environment("OVT_BURST_MAX_UNITS")) {
        if (const std::optional<std::int64_t> units = parse_integer_text(*text)) {
            config.maximum_units_per_burst = std::max(MINIMUM_UNITS_PER_BURST, *units);
        }
    }
    return config;
}

}  // namespace tav::replay
