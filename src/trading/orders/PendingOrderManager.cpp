// trading/orders/PendingOrderManager.cpp
#include "trading/orders/PendingOrderManager.hpp"

#include <utility>

namespace tav::trading {

PendingOrderManager::PendingOrderManager(std::vector<PendingOrder> orders) {
    for (auto& order : orders) {
        add(std::move(order));
    }
}

PendingOrderPtr PendingOrderManager::add(PendingOrder order) {
    return add(std::make_shared<PendingOrder>(std::move(order)));
}

PendingOrderPtr PendingOrderManager::add(PendingOrderPtr order) {
    if (!order) {
        return order;
    }
    if (const auto found = index_.find(order->trade_id); found != index_.end()) {
        orders_[found->second] = order;
    } else {
        index_.emplace(order->trade_id, orders_.size());
        orders_.push_back(order);
    }
    invalidate();
    return order;
}

const std::vector<PendingOrderPtr>& PendingOrderManager::pending() const {
    if (!pending_cache_valid_) {
        pending_cache_.clear();
        for (const auto& order : orders_) {
            if (order->is_pending()) {
                pending_cache_.push_back(order);
            }
        }
        pending_cache_valid_ = true;
    }
    return pending_cache_;
}

void PendingOrderManager::clear() {
    orders_.clear();
    index_.clear();
    edit_guard_.clear();
    invalidate();
}

void PendingOrderManager::load(const core::Json& orders) {
    clear();
    if (!orders.is_array()) {
        return;
    }
    for (const auto& element : orders) {
        if (element.is_object()) {
            add(PendingOrder::from_dict(element));
        }
    }
}

void PendingOrderManager::restore(std::vector<PendingOrder> orders) {
    clear();
    orders_.reserve(orders.size());
    index_.reserve(orders.size());
    for (PendingOrder& order : orders) {
        add(std::move(order));
    }
}

core::Json PendingOrderManager::to_dicts() const {
    core::Json out = core::Json::array();
    for (const auto& order : orders_) {
        out.push_back(order->to_dict());
    }
    return out;
}

PendingOrderPtr PendingOrderManager::find(std::string_view order_id) const {
    const auto found = index_.find(order_id);
    return found == index_.end() ? nullptr : orders_[found->second];
}

PendingOrderPtr PendingOrderManager::find_pending(std::string_view order_id) const {
    auto order = find(order_id);
    return (order && order->is_pending()) ? order : nullptr;
}

PendingOrderPtr PendingOrderManager::begin_edit(std::string_view order_id) {
    auto order = find_pending(order_id);
    if (order) {
        select_draft(order_id);
        edit_guard_.emplace(order_id);
    }
    return order;
}

PendingOrderPtr PendingOrderManager::begin_modification(std::string_view order_id) {
    auto order = find_pending(order_id);
    if (order) {
        edit_guard_.emplace(order_id);
    }
    return order;
}

void PendingOrderManager::end_modification(std::string_view order_id) {
    if (const auto found = edit_guard_.find(order_id); found != edit_guard_.end()) {
        edit_guard_.erase(found);
    }
}

std::optional<std::string> PendingOrderManager::draft_order_id() const {
    for (const auto& order : pending()) {
        if (order->selection_state == PendingOrderSelectionState::DRAFT) {
            return order->trade_id;
        }
    }
    return std::nullopt;
}

PendingOrderPtr PendingOrderManager::draft_order() const {
    const auto identity = draft_order_id();
    return identity ? find(*identity) : nullptr;
}

PendingOrderPtr PendingOrderManager::select_draft(std::optional<std::string_view> order_id) {
    const PendingOrderPtr chosen = order_id ? find_pending(*order_id) : nullptr;
    for (const auto& order : orders_) {
        order->selection_state =
            order == chosen ? PendingOrderSelectionState::DRAFT : PendingOrderSelectionState::ACTIVE;
    }
    return chosen;
}

PendingOrderPtr PendingOrderManager::update_entry_price(std::string_view order_id, double entry_price) {
    auto order = find_pending(order_id);
    if (order) {
        order->entry_price = entry_price;
    }
    return order;
}

PendingOrderPtr PendingOrderManager::update(std::string_view order_id, std::optional<double> entry_price,
                                            std::optional<double> stop_loss, std::optional<double> take_profit,
                                            std::optional<double> lot_size, std::optional<double> risk_percent) {
    auto order = find_pending(order_id);
    if (!order) {
        return order;
    }
    if (entry_price) {
        order->entry_price = *entry_price;
    }
    if (lot_size) {
        order->lot_size = *lot_size;
    }
    if (risk_percent) {
        order->risk_percent = *risk_percent;
    }
    order->stop_loss = stop_loss;
    order->take_profit = take_profit;
    return order;
}

PendingOrderPtr PendingOrderManager::cancel(std::string_view order_id) {
    auto order = find_pending(order_id);
    if (!order) {
        return order;
    }
    order->state = PendingOrderState::CANCELLED;
    order->selection_state = PendingOrderSelectionState::ACTIVE;
    end_modification(order_id);
    invalidate();
    return order;
}

std::vector<PendingOrderOverlay> PendingOrderManager::overlays() const {
    std::vector<PendingOrderOverlay> out;
    out.reserve(pending().size());
    for (const auto& order : pending()) {
        PendingOrderOverlay overlay;
        overlay.order_id = order->trade_id;
        overlay.label = std::string(order->label());
        overlay.entry_price = order->entry_price;
        overlay.lot_size = order->lot_size;
        overlay.stop_loss = order->stop_loss;
        overlay.take_profit = order->take_profit;
        overlay.editing = order->selection_state == PendingOrderSelectionState::DRAFT;
        overlay.selection_state = std::string(core::enum_text(order->selection_state));
        out.push_back(std::move(overlay));
    }
    return out;
}

std::vector<PendingOrderTriggerResult> PendingOrderManager::evaluate(const MarketSnapshot& snapshot,
                                                                     std::optional<double> ask_price,
                                                                     const ExecuteFunction& execute,
                                                                     const TriggerPriceFunction& trigger_price) {
    std::vector<PendingOrderTriggerResult> results;
    if (pending().empty()) {
        return results;
    }
    // Walk a list of our own: execution may call back into the manager (an
    // order placed from a listener), which must not disturb the walk. The
    // storage goes back into the cache afterwards, so a quiet pass allocates
    // nothing.
    std::vector<PendingOrderPtr> walk;
    walk.swap(pending_cache_);
    pending_cache_valid_ = false;
    const std::uint64_t generation = generation_;

    for (const auto& order : walk) {
        if (!order->is_pending()) {
            continue;  // finished by a reentrant call during this walk
        }
        if (under_edit(order->trade_id)) {
            continue;
        }
        const std::optional<double> price = trigger_price ? trigger_price(*order) : ask_price;
        if (!price || !order->should_trigger(*price)) {
            continue;
        }
        const core::UtcTime at = snapshot.timestamp();
        std::optional<TradeLifecycleEvent> event = execute(*order);
        PendingOrderTriggerResult result;
        result.order = order;
        if (event && event->is(LifecycleEventType::REJECTED)) {
            order->state = PendingOrderState::REJECTED;
            order->rejected_reason = event->rejection_reason;
            result.rejected = true;
        } else if (!event || !event->trade) {
            order->state = PendingOrderState::REJECTED;
            order->rejected_reason = std::string(NO_TRADE_CREATED_REASON);
            result.rejected = true;
        } else {
            order->state = PendingOrderState::TRIGGERED;
            order->triggered_at = at;
            order->linked_trade_id = order->trade_id;
            result.triggered = true;
        }
        result.event = std::move(event);
        results.push_back(std::move(result));
    }

    if (results.empty() && generation == generation_ && !pending_cache_valid_) {
        walk.swap(pending_cache_);
        pending_cache_valid_ = true;
    } else {
        invalidate();
        if (!pending_cache_valid_ && walk.capacity() > pending_cache_.capacity()) {
            walk.clear();
            walk.swap(pending_cache_);
        }
    }
    return results;
}

void PendingOrderManager::invalidate() noexcept {
    pending_cache_valid_ = false;
    ++generation_;
}

}  // namespace tav::trading
