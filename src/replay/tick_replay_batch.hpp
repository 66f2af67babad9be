// replay/tick_replay_batch.hpp
//
// The gate for committing a raw tick range in one call instead of stepping
// tick by tick. Each flag is a consumer or a boundary that needs every tick
// stepped singly; the gate grants a batch only where none of them applies.
// A further per-tick consumer joins as a further flag.
#pragma once

namespace tav::replay {

struct TickBatchNavigationInputs {
    bool pending_orders = false;
    bool prop_firm_active = false;
    bool chart_model_active = false;
    bool external_tick_dependency = false;
    bool has_raw_records = false;
    bool range_reaches_end = false;
};

[[nodiscard]] constexpr bool tick_batch_navigation_eligible(const TickBatchNavigationInputs& inputs) noexcept {
    return inputs.has_raw_records && !inputs.range_reaches_end && !inputs.pending_orders &&
           !inputs.prop_firm_active && !inputs.chart_model_active && !inputs.external_tick_dependency;
}

}  // namespace tav::replay
