// trading/ExecutionDecision.cpp
#include "trading/ExecutionDecision.hpp"

#include "trading/LifecyclePolicyError.hpp"

namespace tav::trading {

ExecutionDecision::ExecutionDecision(ExecutionDecisionFields fields) : fields_(std::move(fields)) {
    if (fields_.executable_quantity.amount() + fields_.remaining_quantity.amount() !=
        fields_.requested_quantity.amount()) {
        throw LifecyclePolicyError("Execution decision quantity conservation failed.");
    }
}

bool operator==(const ExecutionDecision& a, const ExecutionDecision& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.executable == y.executable && x.decision_code == y.decision_code && x.order_id == y.order_id &&
           x.execution_event_id == y.execution_event_id && x.requested_quantity == y.requested_quantity &&
           x.executable_quantity == y.executable_quantity && x.remaining_quantity == y.remaining_quantity &&
           x.execution_price == y.execution_price && x.trigger_price == y.trigger_price &&
           x.price_source == y.price_source && x.warnings == y.warnings;
}

}  // namespace tav::trading
