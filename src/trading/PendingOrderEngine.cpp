// trading/PendingOrderEngine.cpp
#include "trading/PendingOrderEngine.hpp"

#include <chrono>

#include <fmt/format.h>

#include "trading/LifecyclePolicyError.hpp"
#include "trading/default_execution_policies.hpp"
#include "trading/execution_record_values.hpp"

namespace tav::trading {

using namespace record_values;

namespace {

const std::optional<core::Decimal>& order_target(const UniversalOrderRequest& request) {
    return request.order_type() == OrderType::LIMIT ? request.limit_price() : request.stop_price();
}

bool expires_by_session(const UniversalOrderRequest& request, TimeInForce time_in_force,
                        const ExecutionSessionState& session, core::UtcTime now) {
    if (time_in_force == TimeInForce::DAY) {
        const ZonedInstant submitted{request.submitted_at(), session.local_exchange_timestamp.zone};
        return session.trading_date > std::chrono::floor<std::chrono::days>(submitted.local());
    }
    if (time_in_force == TimeInForce::SESSION) {
        return session.session_close && now >= session.session_close->instant;
    }
    return false;
}

}  // namespace

std::optional<core::Decimal> trigger_price_for(const UniversalOrderRequest& request, PriceSource source,
                                               const PriceEvent& event) {
    switch (source) {
        case PriceSource::ASK: return event.ask;
        case PriceSource::BID: return event.bid;
        case PriceSource::LAST: return event.last;
        case PriceSource::MID:
            if (event.bid && event.ask) {
                return (*event.bid + *event.ask) / core::Decimal(2);
            }
            return std::nullopt;
        case PriceSource::BAR_OPEN: return event.bar_open;
        case PriceSource::BAR_HIGH_LOW: return order_target(request);
        case PriceSource::EXTERNAL: return std::nullopt;
    }
    return std::nullopt;
}

bool order_has_crossed(const UniversalOrderRequest& request, const core::Decimal& trigger_price,
                       const PriceEvent& event) {
    const auto& target = order_target(request);
    if (!target) {
        return false;
    }
    const bool buy = request.is_buy();
    const OrderType type = request.order_type();
    if (type != OrderType::LIMIT && type != OrderType::STOP) {
        return false;
    }
    if (event.bar_high && event.bar_low) {
        if (type == OrderType::LIMIT) {
            return buy ? *event.bar_low <= *target : *event.bar_high >= *target;
        }
        return buy ? *event.bar_high >= *target : *event.bar_low <= *target;
    }
    if (type == OrderType::LIMIT) {
        return buy ? trigger_price <= *target : trigger_price >= *target;
    }
    return buy ? trigger_price >= *target : trigger_price <= *target;
}

PendingOrderEngine::PendingOrderEngine(std::vector<PendingOrderEntry> entries) {
    for (auto& entry : entries) {
        const std::string id = entry.request.order_id();
        orders_.insert_or_assign(id, std::move(entry));
    }
}

void PendingOrderEngine::add(UniversalOrderRequest request, OrderSnapshot snapshot, ExecutionPolicy policy) {
    if (snapshot.state() != OrderState::PENDING) {
        throw InvalidStateTransition("Only pending order snapshots can enter the pending engine.");
    }
    const std::string id = request.order_id();
    if (orders_.contains(id)) {
        throw LifecyclePolicyError(fmt::format("Pending order '{}' already exists.", id));
    }
    orders_.emplace(id, PendingOrderEntry{std::move(request), std::move(snapshot), std::move(policy)});
}

OrderSnapshot PendingOrderEngine::cancel(std::string_view order_id, core::UtcTime timestamp,
                                         std::string_view event_id) {
    const auto it = orders_.find(order_id);
    if (it == orders_.end()) {
        throw core::KeyError(fmt::format("'{}'", order_id));
    }
    it->second.snapshot = it->second.snapshot.transition(
        OrderState::CANCELLED, event_id, [timestamp](OrderSnapshotFields& f) { f.cancelled_at = timestamp; });
    return it->second.snapshot;
}

std::vector<ExecutionDecision> PendingOrderEngine::evaluate(const PriceEvent& event,
                                                            const ExecutionSessionState* session_state) {
    std::vector<ExecutionDecision> decisions;
    for (auto& [order_id, entry] : orders_) {
        if (entry.snapshot.state() != OrderState::PENDING) {
            continue;
        }
        const UniversalOrderRequest& request = entry.request;
        const std::string expiry_id =
            fmt::format("order:{}:expiry:{}", order_id,
                        request.expires_at() ? iso_datetime_text(*request.expires_at()) : std::string("none"));
        const TimeInForce time_in_force = request.time_in_force().value_or(entry.policy.default_time_in_force());
        const bool expired =
            (request.expires_at() && event.timestamp >= *request.expires_at()) ||
            (session_state != nullptr && expires_by_session(request, time_in_force, *session_state, event.timestamp));
        if (expired) {
            entry.snapshot = entry.snapshot.transition(OrderState::EXPIRED, expiry_id, [&event](OrderSnapshotFields& f) {
                f.expired_at = event.timestamp;
            });
            ExecutionDecisionFields d;
            d.executable = false;
            d.decision_code = ExecutionDecisionCode::EXPIRE;
            d.order_id = order_id;
            d.execution_event_id = expiry_id;
            d.requested_quantity = request.quantity();
            d.remaining_quantity = request.quantity();
            d.price_source = PriceSource::LAST;
            decisions.emplace_back(std::move(d));
            continue;
        }

        const std::string trigger_id = fmt::format("order:{}:trigger:{}", order_id, event.event_id);
        if (entry.snapshot.has_applied(trigger_id) ||
            (session_state != nullptr && !session_state->pending_order_trigger_permitted)) {
            continue;
        }
        const PriceSource source = entry.policy.trigger_price_source();
        const auto trigger_price = trigger_price_for(request, source, event);
        if (!trigger_price || !order_has_crossed(request, *trigger_price, event)) {
            continue;
        }
        entry.snapshot = entry.snapshot.transition(OrderState::TRIGGERED, trigger_id, [&event](OrderSnapshotFields& f) {
            f.triggered_at = event.timestamp;
        });
        ExecutionDecisionFields d;
        d.executable = true;
        d.decision_code = ExecutionDecisionCode::EXECUTE_FULL;
        d.order_id = order_id;
        d.execution_event_id = trigger_id;
        d.requested_quantity = request.quantity();
        d.executable_quantity = request.quantity();
        d.execution_price = trigger_price;
        d.trigger_price = trigger_price;
        d.price_source = source;
        decisions.emplace_back(std::move(d));
    }
    return decisions;
}

std::vector<OrderSnapshot> PendingOrderEngine::snapshots() const {
    std::vector<OrderSnapshot> out;
    out.reserve(orders_.size());
    for (const auto& [id, entry] : orders_) {
        out.push_back(entry.snapshot);
    }
    return out;
}

const OrderSnapshot& PendingOrderEngine::snapshot(std::string_view order_id) const {
    const auto it = orders_.find(order_id);
    if (it == orders_.end()) {
        throw core::KeyError(fmt::format("'{}'", order_id));
    }
    return it->second.snapshot;
}

core::Json PendingOrderEngine::to_dicts() const {
    core::Json list = core::Json::array();
    for (const auto& [id, entry] : orders_) {
        core::Json item = core::Json::object();
        item["request"] = entry.request.to_dict();
        item["snapshot"] = entry.snapshot.to_dict();
        item["execution_policy_id"] = entry.policy.execution_policy_id();
        item["execution_policy_version"] = entry.policy.version();
        list.push_back(std::move(item));
    }
    return list;
}

PendingOrderEngine PendingOrderEngine::from_dicts(const core::Json& payloads, const ExecutionPolicyRegistry* registry) {
    std::optional<ExecutionPolicyRegistry> fallback;
    if (registry == nullptr) {
        fallback.emplace(default_execution_policy_registry());
        registry = &*fallback;
    }
    if (!payloads.is_array()) {
        throw core::TypeError("Pending orders must be a list.");
    }
    std::vector<PendingOrderEntry> entries;
    entries.reserve(payloads.size());
    for (const auto& payload : payloads) {
        auto request = UniversalOrderRequest::from_dict(core::require_key(payload, "request"));
        auto snapshot = OrderSnapshot::from_dict(core::require_key(payload, "snapshot"));
        const std::string id = required_text_at(payload, "execution_policy_id");
        const std::string version = required_text_at(payload, "execution_policy_version");
        entries.push_back(PendingOrderEntry{std::move(request), std::move(snapshot), registry->get(id, version)});
    }
    return PendingOrderEngine(std::move(entries));
}

}  // namespace tav::trading
