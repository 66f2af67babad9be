// journal/PendingJournalQueue.cpp
#include "journal/PendingJournalQueue.hpp"

#include <algorithm>
#include <iterator>

#include "journal/JournalErrors.hpp"

namespace tav::journal {

PendingJournalQueue::PendingJournalQueue(SymbolProvider symbol_provider)
    : symbol_provider_(std::move(symbol_provider)) {}

bool PendingJournalQueue::add_listener(const JournalQueueListenerHandle& listener) {
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return false;
    listeners_.push_back(listener);
    (*listener)();
    return true;
}

bool PendingJournalQueue::remove_listener(const JournalQueueListenerHandle& listener) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void PendingJournalQueue::notify() {
    if (listeners_.empty()) return;
    const std::vector<JournalQueueListenerHandle> listeners = listeners_;
    for (const auto& listener : listeners) (*listener)();
}

JournalContext& PendingJournalQueue::create_context(const std::string& trade_id) {
    contexts_.push_back(Slot{trade_id, JournalContext(symbol_provider_)});
    auto slot = std::prev(contexts_.end());
    index_.emplace(trade_id, slot);
    return slot->context;
}

void PendingJournalQueue::clear_contexts() {
    index_.clear();
    contexts_.clear();
    selected_trade_id_.clear();
}

void PendingJournalQueue::handle_trade_event(const trading::TradeLifecycleEvent& event) {
    if (!event.trade || event.trade->trade_id.empty()) return;
    JournalContext& context = context_for_trade(event.trade->trade_id);
    context.handle_trade_event(event);
    if (selected_trade_id_.empty()) selected_trade_id_ = event.trade->trade_id;
    notify();
}

JournalContext& PendingJournalQueue::context_for_trade(std::string_view trade_id) {
    if (trade_id.empty()) throw JournalValueError("Pending Journal Queue requires a trade id.");
    if (const auto it = index_.find(trade_id); it != index_.end()) return it->second->context;
    return create_context(std::string(trade_id));
}

JournalContext* PendingJournalQueue::find_context(std::string_view trade_id) {
    if (trade_id.empty()) return nullptr;
    const auto it = index_.find(trade_id);
    return it == index_.end() ? nullptr : &it->second->context;
}

JournalContext* PendingJournalQueue::selected_context() {
    if (selected_trade_id_.empty()) return nullptr;
    const auto it = index_.find(selected_trade_id_);
    return it == index_.end() ? nullptr : &it->second->context;
}

void PendingJournalQueue::select_trade(std::string_view trade_id) {
    if (!trade_id.empty() && !index_.contains(trade_id)) return;
    selected_trade_id_ = std::string(trade_id);
    notify();
}

bool PendingJournalQueue::is_pending(const JournalContext& context) {
    return !context.journal_saved() && !context.candidate_view().trade_id.empty();
}

std::string PendingJournalQueue::first_pending_trade_id() const {
    for (const Slot& slot : contexts_) {
        if (is_pending(slot.context)) return slot.trade_id;
    }
    return {};
}

std::vector<JournalCandidate> PendingJournalQueue::pending_candidates() const {
    std::vector<JournalCandidate> out;
    for (const Slot& slot : contexts_) {
        if (is_pending(slot.context)) out.push_back(slot.context.candidate());
    }
    return out;
}

// The pending candidates whose trade has closed: the journals waiting to be
// written. A trade still running has nothing to journal yet.
std::size_t PendingJournalQueue::pending_count() const {
    return static_cast<std::size_t>(std::count_if(contexts_.begin(), contexts_.end(), [](const Slot& slot) {
        return is_pending(slot.context) && slot.context.candidate_view().is_complete();
    }));
}

void PendingJournalQueue::mark_saved(std::string_view trade_id_view) {
    // The id may be a view of the selection or of the context about to go.
    const std::string trade_id(trade_id_view);
    if (const auto it = index_.find(trade_id); it != index_.end()) {
        // Taken out before its listeners run, so they may use the queue freely.
        Slots removed;
        removed.splice(removed.begin(), contexts_, it->second);
        index_.erase(it);
        removed.front().context.reset_current_candidate();
    }
    if (!trade_id.empty() && trade_id == selected_trade_id_) selected_trade_id_ = first_pending_trade_id();
    notify();
}

void PendingJournalQueue::reset() {
    clear_contexts();
    notify();
}

std::optional<core::Json> PendingJournalQueue::to_simulation_state() const {
    core::Json contexts = core::Json::object();
    bool selected_written = false;
    for (const Slot& slot : contexts_) {
        std::optional<core::Json> form = slot.context.to_simulation_state();
        if (!form) continue;
        if (slot.trade_id == selected_trade_id_) selected_written = true;
        contexts[slot.trade_id] = std::move(*form);
    }
    if (contexts.empty()) return std::nullopt;
    core::Json state = core::Json::object();
    state["selected_trade_id"] = selected_written ? selected_trade_id_ : std::string();
    state["contexts"] = std::move(contexts);
    return state;
}

void PendingJournalQueue::restore_from_simulation_state(const core::Json& state) {
    clear_contexts();
    if (!state.is_object() || state.empty()) {
        notify();
        return;
    }
    if (const core::Json* candidate = core::find_key(state, "candidate")) {
        // The older form held one context at top level.
        const core::Json* trade_id = candidate->is_object() ? core::find_key(*candidate, "trade_id") : nullptr;
        std::string id;
        if (trade_id != nullptr && !trade_id->is_null()) {
            id = trade_id->is_string() ? trade_id->get<std::string>() : core::dump_json(*trade_id);
        }
        if (!id.empty()) {
            JournalContext& context = create_context(id);
            try {
                context.restore_from_simulation_state(state);
            } catch (...) {
                clear_contexts();
                notify();
                throw;
            }
            selected_trade_id_ = id;
        }
        notify();
        return;
    }
    if (const core::Json* contexts = core::find_key(state, "contexts"); contexts != nullptr && contexts->is_object()) {
        for (const auto& [name, value] : contexts->items()) {
            if (name.empty() || !value.is_object()) continue;
            if (index_.contains(name)) continue;
            JournalContext& context = create_context(name);
            try {
                context.restore_from_simulation_state(value);
            } catch (...) {
                const auto it = index_.find(name);
                contexts_.erase(it->second);
                index_.erase(it);
                selected_trade_id_ = first_pending_trade_id();
                notify();
                throw;
            }
        }
    }
    const core::Json* selected = core::find_key(state, "selected_trade_id");
    const std::string wanted = selected != nullptr && selected->is_string() ? selected->get<std::string>() : "";
    selected_trade_id_ = !wanted.empty() && index_.contains(wanted) ? wanted : first_pending_trade_id();
    notify();
}

}  // namespace tav::journal
