// trading/OrderAdmissionService.hpp
//
// Decides whether an order may be placed under its execution policy. The
// checks run in a fixed order and the first failure decides: quantity,
// order type, time in force, fill policy, pending-order support, limit
// price, stop price, session, short exposure, hedging, margin, cost
// profiles. Every decision, accepted or not, names both policies and the
// effective order terms (the request's time in force and fill policy, or
// the policy's defaults when the request has none).
//
// The margin verdict is handed in through `MarginAdmissionVerdict`, a port
// of this service: whoever owns the margin model (its account admission
// decision) fills it in, so admission depends on no margin type.
#pragma once

#include <optional>
#include <string>

#include "instruments/QuantitySpecification.hpp"
#include "trading/ExecutionPolicy.hpp"
#include "trading/ExecutionSessionState.hpp"
#include "trading/OrderValidationDecision.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/UniversalOrderRequest.hpp"

namespace tav::trading {

//! What the margin model answered for the order.
struct MarginAdmissionVerdict {
    bool accepted = false;
    //! The margin model's own code ("insufficient_free_margin",
    //! "currency_conversion_required", ...); empty when accepted.
    std::string rejection_code;
};

//! The optional inputs of one admission.
struct OrderAdmissionContext {
    const ExecutionSessionState* session_state = nullptr;
    bool opens_short_exposure = false;
    bool creates_hedge = false;
    std::optional<MarginAdmissionVerdict> margin_admission;
    bool cost_profiles_ready = true;
};

class OrderAdmissionService {
public:
    //! Never throws for a refusal.
    [[nodiscard]] OrderValidationDecision validate(const UniversalOrderRequest& request,
                                                   const ExecutionPolicy& execution_policy,
                                                   const PositionLifecyclePolicy& lifecycle_policy,
                                                   const instruments::QuantitySpecification& quantity_specification,
                                                   const OrderAdmissionContext& context = {}) const;
};

}  // namespace tav::trading
