// trading/orders/PendingOrderManager.hpp
//
// The one collection of the replay workspace's pending orders: placement,
// edits, cancellation, the trigger pass of every replay unit, the chart's
// overlays and the persisted list "pending_orders".
//
// Orders are kept in insertion order and every listing follows it. The
// manager owns the orders; callers get the same objects back. Finished orders
// (triggered, rejected, cancelled, expired) stay until `clear` or `load`.
//
// The edit guard holds the identities of orders under edit or modification;
// such an order never triggers, so a price dragged on the chart or typed in a
// dialog is not executed before it is confirmed. It is a suspension of
// triggering, not a lock.
//
// `has_pending` runs on every replay unit, so the list of PENDING orders is
// cached and rebuilt only after a change of membership or state (`add`,
// `clear`, `load`, `cancel`, an evaluation with results). A steady
// evaluation that triggers nothing allocates nothing.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Json.hpp"
#include "trading/adapter/MarketSnapshot.hpp"
#include "trading/adapter/TradeLifecycleEvent.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

using PendingOrderPtr = std::shared_ptr<PendingOrder>;

struct PendingOrderTriggerResult {
    PendingOrderPtr order;
    //! What execution returned, if anything.
    std::optional<TradeLifecycleEvent> event;
    bool triggered = false;
    bool rejected = false;
};

inline constexpr std::string_view NO_TRADE_CREATED_REASON = "Pending order execution did not create a trade.";

class PendingOrderManager {
public:
    //! Opens the order as a market position; a "REJECTED" event or nothing
    //! (or an event without a trade) leaves the order rejected.
    using ExecuteFunction = std::function<std::optional<TradeLifecycleEvent>(const PendingOrder&)>;
    //! The market price an order is compared with; nothing skips the order.
    using TriggerPriceFunction = std::function<std::optional<double>(const PendingOrder&)>;

    PendingOrderManager() = default;
    explicit PendingOrderManager(std::vector<PendingOrder> orders);

    //! Stores the order under its identity; an order with the same identity
    //! is replaced in place, keeping its position.
    PendingOrderPtr add(PendingOrder order);
    PendingOrderPtr add(PendingOrderPtr order);

    //! Every PENDING order, insertion order (cached).
    [[nodiscard]] const std::vector<PendingOrderPtr>& pending() const;
    [[nodiscard]] bool has_pending() const { return !pending().empty(); }
    [[nodiscard]] const std::vector<PendingOrderPtr>& all_orders() const noexcept { return orders_; }
    [[nodiscard]] std::size_t size() const noexcept { return orders_.size(); }

    //! Removes every order and empties the edit guard.
    void clear();
    //! `clear`, then every element that is a mapping through `from_dict`
    //! (others skipped; null loads nothing). Stops at a record that fails to
    //! read, keeping the orders read before it, and rethrows its error.
    void load(const core::Json& orders);
    //! `clear`, then every order as `add` takes it (the same identity twice
    //! keeps the first place and the later order), the index built once.
    void restore(std::vector<PendingOrder> orders);
    [[nodiscard]] core::Json to_dicts() const;

    [[nodiscard]] PendingOrderPtr find(std::string_view order_id) const;

    // Operations that return an order act only on a PENDING order; for an
    // unknown or finished one they change nothing and return null.

    //! Selects the order as the draft and guards it.
    PendingOrderPtr begin_edit(std::string_view order_id);
    //! Guards the order without touching the selection.
    PendingOrderPtr begin_modification(std::string_view order_id);
    void end_modification(std::string_view order_id);
    void end_edit(std::string_view order_id) { end_modification(order_id); }
    [[nodiscard]] std::set<std::string, std::less<>> editing_order_ids() const { return edit_guard_; }
    //! Whether the order is in the edit guard (and so cannot trigger).
    [[nodiscard]] bool under_edit(std::string_view order_id) const {
        return !edit_guard_.empty() && edit_guard_.find(order_id) != edit_guard_.end();
    }

    //! The first PENDING order whose selection is DRAFT.
    [[nodiscard]] std::optional<std::string> draft_order_id() const;
    [[nodiscard]] PendingOrderPtr draft_order() const;
    //! The chosen order is the PENDING one under the identity, else none; every
    //! order of every state becomes DRAFT if chosen and ACTIVE otherwise.
    PendingOrderPtr select_draft(std::optional<std::string_view> order_id);
    void clear_draft() { select_draft(std::nullopt); }

    PendingOrderPtr update_entry_price(std::string_view order_id, double entry_price);
    //! Sets entry, quantity and risk percent when given and always replaces
    //! both levels with the given ones: an omitted level removes the order's.
    PendingOrderPtr update(std::string_view order_id, std::optional<double> entry_price = std::nullopt,
                           std::optional<double> stop_loss = std::nullopt,
                           std::optional<double> take_profit = std::nullopt,
                           std::optional<double> lot_size = std::nullopt,
                           std::optional<double> risk_percent = std::nullopt);
    //! CANCELLED, ACTIVE, out of the edit guard.
    PendingOrderPtr cancel(std::string_view order_id);

    //! One per PENDING order, insertion order.
    [[nodiscard]] std::vector<PendingOrderOverlay> overlays() const;

    //! The trigger pass: every PENDING order not in the edit guard whose price
    //! (`trigger_price(order)`, else `ask_price` for every order) reaches its
    //! entry is executed, in insertion order, against the same snapshot.
    //! Execution refusals are recorded on the order and in the results; they
    //! never raise. Returns the results in walk order.
    std::vector<PendingOrderTriggerResult> evaluate(const MarketSnapshot& snapshot, std::optional<double> ask_price,
                                                    const ExecuteFunction& execute,
                                                    const TriggerPriceFunction& trigger_price = {});

private:
    [[nodiscard]] PendingOrderPtr find_pending(std::string_view order_id) const;
    void invalidate() noexcept;

    std::vector<PendingOrderPtr> orders_;
    struct IdentityHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::size_t, IdentityHash, std::equal_to<>> index_;
    std::set<std::string, std::less<>> edit_guard_;

    mutable std::vector<PendingOrderPtr> pending_cache_;
    mutable bool pending_cache_valid_ = false;
    //! Bumped by every invalidation, so an evaluation can tell whether the
    //! list it walked is still the current one.
    std::uint64_t generation_ = 0;
};

}  // namespace tav::trading
