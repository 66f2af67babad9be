// trading/history/UniversalHistoryRows.cpp
#include "trading/history/UniversalHistoryRows.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <utility>

#include "core/Errors.hpp"

namespace tav::trading {

namespace {

constexpr std::uint32_t CLOSE_BLOCK = 0;
constexpr std::uint32_t PARTIAL_BLOCK = 1;
constexpr std::uint32_t ORDER_BLOCK = 2;

bool before(const HistoryRowPtr& row, const HistoryRowOrder& order) { return row->order < order; }

std::uint32_t event_count(const Trade& trade) noexcept {
    return static_cast<std::uint32_t>(trade.partial_close_events.size());
}

}  // namespace

std::optional<std::size_t> UniversalHistoryRows::FirstPositionById::find(const std::vector<const Trade*>& book,
                                                                         std::string_view id) const noexcept {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = slots_[at];
        if (held == 0) return std::nullopt;
        if (book[held - 1]->trade_id == id) return held - 1;
    }
}

void UniversalHistoryRows::FirstPositionById::add(const std::vector<const Trade*>& book, std::size_t index) {
    if (index >= UINT32_MAX) throw core::RuntimeError("The trade history holds too many positions.");
    // At most two slots in three taken, so that a search ends soon at an empty one.
    if ((used_ + 1) * 3 > slots_.size() * 2) grow(book, std::max<std::size_t>(16, slots_.size() * 2));
    const std::string_view id = book[index]->trade_id;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(id) & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = slots_[at];
        if (held == 0) {
            slots_[at] = static_cast<std::uint32_t>(index + 1);
            ++used_;
            return;
        }
        if (book[held - 1]->trade_id == id) return;
    }
}

void UniversalHistoryRows::FirstPositionById::reserve(const std::vector<const Trade*>& book, std::size_t positions) {
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, positions + positions / 2 + 1));
    if (slots > slots_.size()) grow(book, slots);
}

void UniversalHistoryRows::FirstPositionById::grow(const std::vector<const Trade*>& book, std::size_t slots) {
    std::vector<std::uint32_t> old(slots, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint32_t held : old) {
        if (held == 0) continue;
        std::size_t at = std::hash<std::string_view>{}(std::string_view(book[held - 1]->trade_id)) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = held;
    }
}

void UniversalHistoryRows::FirstPositionById::clear() noexcept {
    slots_.clear();
    used_ = 0;
}

const Trade* UniversalHistoryRows::trade_with_id(std::string_view id) const noexcept {
    const auto found = trade_by_id_.find(book_, id);
    return found ? book_[*found] : nullptr;
}

UniversalHistoryRows::Presentation UniversalHistoryRows::presentation_of(const instruments::TradeUiProjection& ui) {
    return Presentation{ui.symbol,         ui.market,   ui.exchange, ui.product_name, ui.quantity_label,
                        ui.quantity_precision, ui.account_currency, ui.price_precision()};
}

std::vector<UniversalHistoryProjection> UniversalHistoryRows::projections() const {
    std::vector<UniversalHistoryProjection> out;
    out.reserve(rows_.size());
    for (const HistoryRowPtr& row : rows_) out.push_back(row->value);
    return out;
}

HistoryRowPtr UniversalHistoryRows::close_row(const TradeRecord& record, std::size_t index,
                                              const instruments::TradeUiProjection& trade_ui) const {
    const Trade* trade = trade_with_id(record.trade_id);
    return std::make_shared<const HistoryRow>(
        HistoryRow{UniversalHistoryProjection::from_closed_record(record, trade_ui, trade), {CLOSE_BLOCK, index, 0}});
}

std::vector<HistoryRowPtr> UniversalHistoryRows::partial_rows(const Trade& trade, std::size_t index,
                                                              const instruments::TradeUiProjection& trade_ui) const {
    std::vector<HistoryRowPtr> rows;
    if (trade.partial_close_events.empty()) return rows;
    // The final event of a recorded position is its close row.
    const bool has_record = recorded_ids_.contains(trade.trade_id);
    std::size_t number = 0;
    for (const PartialCloseEvent& event : trade.partial_close_events) {
        ++number;
        if (has_record && event.remaining_volume == 0.0) continue;
        rows.push_back(std::make_shared<const HistoryRow>(
            HistoryRow{UniversalHistoryProjection::from_partial_event(trade, event, number, trade_ui),
                       {PARTIAL_BLOCK, index, number}}));
    }
    return rows;
}

HistoryRowPtr UniversalHistoryRows::order_row(const PendingOrder& order, std::size_t index,
                                              const instruments::TradeUiProjection& trade_ui) {
    if (order.state == PendingOrderState::PENDING) return nullptr;
    return std::make_shared<const HistoryRow>(
        HistoryRow{UniversalHistoryProjection::from_pending_order(order, trade_ui), {ORDER_BLOCK, index, 0}});
}

void UniversalHistoryRows::add_trade(const Trade* trade) {
    const std::size_t index = book_.size();
    book_.push_back(trade);
    if (trade != nullptr) trade_by_id_.add(book_, index);
}

bool UniversalHistoryRows::same_sources(const std::vector<TradeRecord>& records, std::uint64_t records_revision,
                                        std::span<const std::shared_ptr<Trade>> trades,
                                        std::span<const std::shared_ptr<PendingOrder>> orders,
                                        const Presentation& presentation) const {
    if (duplicates_ || !presentation_ || *presentation_ != presentation) return false;
    if (records_revision != records_revision_ || records.size() < records_count_) return false;
    // The book and the order list only grow at their ends between restores.
    if (trades.size() < book_.size() || orders.size() < orders_.size()) return false;
    if (!book_.empty() && (trades.front().get() != book_.front() || trades[book_.size() - 1].get() != book_.back())) {
        return false;
    }
    if (!orders_.empty() &&
        (orders.front().get() != orders_.front() || orders[orders_.size() - 1].get() != orders_.back())) {
        return false;
    }
    return true;
}

void UniversalHistoryRows::rebuild(const std::vector<TradeRecord>& records,
                                   std::span<const std::shared_ptr<Trade>> trades,
                                   std::span<const std::shared_ptr<PendingOrder>> orders,
                                   const instruments::TradeUiProjection& trade_ui) {
    changes_.reset = true;
    changes_.removed.clear();
    changes_.added.clear();
    duplicates_ = false;
    rows_.clear();
    by_id_.clear();
    recorded_ids_.clear();
    close_rows_.clear();
    unmatched_records_.clear();
    book_.clear();
    trade_by_id_.clear();
    trade_rows_.clear();
    orders_.clear();
    order_states_.clear();
    order_rows_.clear();

    book_.reserve(trades.size());
    trade_by_id_.reserve(book_, trades.size());
    for (const auto& trade : trades) add_trade(trade.get());
    recorded_ids_.reserve(records.size());
    for (const TradeRecord& record : records) recorded_ids_.insert(record.trade_id);
    // The close rows in one block: one allocation for them all.
    auto block = std::make_shared<std::vector<HistoryRow>>();
    block->reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Trade* trade = trade_with_id(records[i].trade_id);
        block->push_back(
            HistoryRow{UniversalHistoryProjection::from_closed_record(records[i], trade_ui, trade), {CLOSE_BLOCK, i, 0}});
        if (trade == nullptr) unmatched_records_[records[i].trade_id].push_back(i);
    }
    close_rows_.reserve(block->size());
    for (const HistoryRow& row : *block) close_rows_.emplace_back(block, &row);
    live_.clear();
    for (std::size_t i = 0; i < book_.size(); ++i) {
        const Trade* trade = book_[i];
        if (trade == nullptr) continue;
        if (std::vector<HistoryRowPtr> rows = partial_rows(*trade, i, trade_ui); !rows.empty()) {
            trade_rows_.emplace(i, std::move(rows));
        }
        if (trade->is_open()) live_.push_back({i, {true, event_count(*trade)}});
    }
    orders_.reserve(orders.size());
    order_states_.reserve(orders.size());
    order_rows_.reserve(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const PendingOrder* order = orders[i].get();
        orders_.push_back(order);
        order_states_.push_back(order != nullptr ? order->state : PendingOrderState::PENDING);
        order_rows_.push_back(order != nullptr ? order_row(*order, i, trade_ui) : nullptr);
    }

    // The first row of each identity, in the history's order.
    rows_.reserve(close_rows_.size() + orders_.size());
    by_id_.reserve(close_rows_.size() + orders_.size());
    const auto keep = [this](const HistoryRowPtr& row) {
        if (!row) return;
        if (by_id_.try_emplace(row->value.record_id, row.get()).second) {
            rows_.push_back(row);
        } else {
            duplicates_ = true;
        }
    };
    for (const HistoryRowPtr& row : close_rows_) keep(row);
    for (const auto& [index, rows] : trade_rows_) {
        for (const HistoryRowPtr& row : rows) keep(row);
    }
    for (const HistoryRowPtr& row : order_rows_) keep(row);

    presentation_ = presentation_of(trade_ui);
    records_count_ = records.size();
}

bool UniversalHistoryRows::replace_rows(std::vector<HistoryRowPtr>& held, std::vector<HistoryRowPtr> fresh) {
    std::vector<bool> kept(fresh.size(), false);
    for (const HistoryRowPtr& old : held) {
        bool same = false;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            if (!kept[i] && fresh[i]->value.record_id == old->value.record_id) {
                if (fresh[i]->order == old->order && fresh[i]->value == old->value) {
                    kept[i] = true;
                    fresh[i] = old;
                    same = true;
                }
                break;
            }
        }
        if (same) continue;
        by_id_.erase(old->value.record_id);
        const auto at = std::lower_bound(rows_.begin(), rows_.end(), old->order, before);
        if (at != rows_.end() && at->get() == old.get()) rows_.erase(at);
        changes_.removed.push_back(old);
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (kept[i]) continue;
        const HistoryRowPtr& row = fresh[i];
        if (!by_id_.try_emplace(row->value.record_id, row.get()).second) return false;
        rows_.insert(std::lower_bound(rows_.begin(), rows_.end(), row->order, before), row);
        changes_.added.push_back(row);
    }
    held = std::move(fresh);
    return true;
}

const HistoryRowChanges& UniversalHistoryRows::update(const std::vector<TradeRecord>& records,
                                                      std::uint64_t records_revision,
                                                      std::span<const std::shared_ptr<Trade>> trades,
                                                      std::span<const std::shared_ptr<PendingOrder>> orders,
                                                      const instruments::TradeUiProjection& trade_ui) {
    changes_ = HistoryRowChanges{};
    changes_.sequence = ++sequence_;
    const bool incremental = same_sources(records, records_revision, trades, orders, presentation_of(trade_ui));
    records_revision_ = records_revision;
    if (!incremental) {
        rebuild(records, trades, orders, trade_ui);
        return changes_;
    }
    const auto fall_back = [&]() -> const HistoryRowChanges& {
        rebuild(records, trades, orders, trade_ui);
        return changes_;
    };

    // Positions the book gained; a record waiting for its position gets it.
    std::vector<std::size_t> touched;
    std::vector<std::size_t> rematched;
    for (std::size_t i = book_.size(); i < trades.size(); ++i) {
        const Trade* trade = trades[i].get();
        add_trade(trade);
        touched.push_back(i);
        live_.push_back({i, {}});
        if (trade == nullptr) continue;
        const auto waiting = unmatched_records_.find(trade->trade_id);
        if (waiting != unmatched_records_.end() && trade_with_id(trade->trade_id) == trade) {
            rematched.insert(rematched.end(), waiting->second.begin(), waiting->second.end());
            unmatched_records_.erase(waiting);
        }
    }
    for (const std::size_t index : rematched) {
        std::vector<HistoryRowPtr> held{close_rows_[index]};
        if (!replace_rows(held, {close_row(records[index], index, trade_ui)})) return fall_back();
        close_rows_[index] = held.front();
    }
    // Records recorded since: their close rows, and their positions lose the
    // partial row of the event that closed them.
    for (std::size_t i = records_count_; i < records.size(); ++i) {
        const TradeRecord& record = records[i];
        recorded_ids_.insert(record.trade_id);
        close_rows_.push_back(nullptr);
        std::vector<HistoryRowPtr> held;
        if (!replace_rows(held, {close_row(record, i, trade_ui)})) return fall_back();
        close_rows_.back() = held.front();
        if (const auto position = trade_by_id_.find(book_, record.trade_id)) {
            touched.push_back(*position);
        } else {
            unmatched_records_[record.trade_id].push_back(i);
        }
    }
    records_count_ = records.size();
    // Positions whose rows may differ: every open one with partial closes
    // (its levels may have moved) and every one that closed or partly closed
    // since. Only open positions change: a closed one stays as it is.
    std::vector<LivePosition> still_open;
    for (const LivePosition& live : live_) {
        const Trade* trade = book_[live.index];
        if (trade == nullptr) continue;
        const bool open = trade->is_open();
        const std::uint32_t events = event_count(*trade);
        if ((open && events > 0) || open != live.state.open || events != live.state.events) {
            touched.push_back(live.index);
        }
        if (open) still_open.push_back({live.index, {open, events}});
    }
    live_ = std::move(still_open);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const std::size_t i : touched) {
        const Trade* trade = book_[i];
        if (trade == nullptr) continue;
        std::vector<HistoryRowPtr>& held = trade_rows_[i];
        const bool replaced = replace_rows(held, partial_rows(*trade, i, trade_ui));
        if (held.empty()) trade_rows_.erase(i);
        if (!replaced) return fall_back();
    }
    // Orders: the new ones, and those whose state moved.
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const PendingOrder* order = orders[i].get();
        if (i == orders_.size()) {
            orders_.push_back(order);
            order_states_.push_back(PendingOrderState::PENDING);
            order_rows_.push_back(nullptr);
            if (order == nullptr) continue;
        } else if (order == nullptr || order->state == order_states_[i]) {
            continue;
        }
        order_states_[i] = order->state;
        std::vector<HistoryRowPtr> held;
        if (order_rows_[i]) held.push_back(order_rows_[i]);
        std::vector<HistoryRowPtr> fresh;
        if (HistoryRowPtr row = order_row(*order, i, trade_ui)) fresh.push_back(std::move(row));
        if (!replace_rows(held, std::move(fresh))) return fall_back();
        order_rows_[i] = held.empty() ? nullptr : held.front();
    }
    std::sort(changes_.added.begin(), changes_.added.end(),
              [](const HistoryRowPtr& a, const HistoryRowPtr& b) { return a->order < b->order; });
    return changes_;
}

}  // namespace tav::trading
