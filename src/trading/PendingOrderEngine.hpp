// trading/PendingOrderEngine.hpp
//
// Holds universal pending orders and, for each price event, decides which
// expire and which trigger. Orders are visited in ascending order of
// identifier; within one order expiry is tested before the trigger, so an
// order that expires at an event never triggers at it.
//
// Idempotent per event: the trigger is recorded under
// "order:{order_id}:trigger:{event_id}" and the expiry under
// "order:{order_id}:expiry:{expires_at|none}", so evaluating an event twice
// decides nothing the second time. A triggered order stays "triggered":
// filling it is the business of whoever executes the decision.
//
// Entries are never removed; expired, triggered and cancelled orders stay
// and are skipped.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "trading/ExecutionDecision.hpp"
#include "trading/ExecutionPolicy.hpp"
#include "trading/ExecutionSessionState.hpp"
#include "trading/OrderSnapshot.hpp"
#include "trading/PriceEvent.hpp"
#include "trading/UniversalOrderRequest.hpp"
#include "trading/VersionedPolicyRegistry.hpp"

namespace tav::trading {

struct PendingOrderEntry {
    UniversalOrderRequest request;
    OrderSnapshot snapshot;
    ExecutionPolicy policy;
};

class PendingOrderEngine {
public:
    PendingOrderEngine() = default;
    //! Keyed by the request's order identifier; a later entry replaces an
    //! earlier one with the same identifier. States are not checked here.
    explicit PendingOrderEngine(std::vector<PendingOrderEntry> entries);

    //! Throws InvalidStateTransition "Only pending order snapshots can enter
    //! the pending engine." and LifecyclePolicyError "Pending order '{order_id}'
    //! already exists.".
    void add(UniversalOrderRequest request, OrderSnapshot snapshot, ExecutionPolicy policy);

    //! Moves the order to cancelled at `timestamp` under `event_id` and returns
    //! the new snapshot. Throws core::KeyError "'{order_id}'" for an unknown
    //! order and InvalidStateTransition for one no longer pending (an applied
    //! event identifier returns the snapshot unchanged).
    OrderSnapshot cancel(std::string_view order_id, core::UtcTime timestamp, std::string_view event_id);

    //! The decisions of this event, in ascending order of order identifier.
    std::vector<ExecutionDecision> evaluate(const PriceEvent& event,
                                            const ExecutionSessionState* session_state = nullptr);

    //! Every snapshot, in ascending order of order identifier.
    [[nodiscard]] std::vector<OrderSnapshot> snapshots() const;
    [[nodiscard]] const OrderSnapshot& snapshot(std::string_view order_id) const;

    //! [{"request", "snapshot", "execution_policy_id", "execution_policy_version"}, ...]
    [[nodiscard]] core::Json to_dicts() const;
    //! A new engine from `to_dicts` form, its policies looked up in `registry`
    //! (a fresh default registry when null). Throws core::KeyError for a
    //! missing key and UnknownPolicyError for an unregistered policy.
    [[nodiscard]] static PendingOrderEngine from_dicts(const core::Json& payloads,
                                                       const ExecutionPolicyRegistry* registry = nullptr);

private:
    std::map<std::string, PendingOrderEntry, std::less<>> orders_;
};

//! The price an order's trigger is judged and executed at, by the policy's
//! trigger price source (nothing when that source has no price in the event).
[[nodiscard]] std::optional<core::Decimal> trigger_price_for(const UniversalOrderRequest& request,
                                                             PriceSource source, const PriceEvent& event);

//! Whether a limit or stop order has crossed its own price at this event: on
//! the bar's range when the event has one, else against `trigger_price`.
//! Any other order type never crosses.
[[nodiscard]] bool order_has_crossed(const UniversalOrderRequest& request, const core::Decimal& trigger_price,
                                     const PriceEvent& event);

}  // namespace tav::trading
