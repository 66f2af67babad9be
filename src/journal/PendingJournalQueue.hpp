// journal/PendingJournalQueue.hpp
//
// Every trade's journal context in the order their first events arrived,
// keyed by the trade's immutable id, with the trade selected for editing.
// Fed by the trade engine adapter as a lifecycle-only listener, so
// `handle_trade_event` runs inside trading commands and costs O(1) per event
// however many contexts the run has gathered. Listeners take no argument and
// are called after every change, from a copy of the list. GUI thread only.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Json.hpp"
#include "journal/JournalContext.hpp"

namespace tav::journal {

using JournalQueueListener = std::function<void()>;
using JournalQueueListenerHandle = std::shared_ptr<const JournalQueueListener>;

[[nodiscard]] inline JournalQueueListenerHandle make_queue_listener(JournalQueueListener listener) {
    return std::make_shared<const JournalQueueListener>(std::move(listener));
}

class PendingJournalQueue {
public:
    explicit PendingJournalQueue(SymbolProvider symbol_provider = {});
    PendingJournalQueue(const PendingJournalQueue&) = delete;
    PendingJournalQueue& operator=(const PendingJournalQueue&) = delete;

    [[nodiscard]] const std::string& selected_trade_id() const noexcept { return selected_trade_id_; }

    //! Appends a new listener and calls it once at once; false when already registered.
    bool add_listener(const JournalQueueListenerHandle& listener);
    bool remove_listener(const JournalQueueListenerHandle& listener);

    //! Routes an event with a trade to that trade's context (created when
    //! missing, also for events that change nothing), selects it when nothing
    //! is selected and notifies.
    void handle_trade_event(const trading::TradeLifecycleEvent& event);
    //! JournalValueError "Pending Journal Queue requires a trade id." for an empty id.
    JournalContext& context_for_trade(std::string_view trade_id);
    //! The trade's context when the queue holds one; nothing otherwise. Lets a
    //! holder of a context pointer check it is still alive after a notification.
    [[nodiscard]] JournalContext* find_context(std::string_view trade_id);
    //! Nothing when nothing is selected or the selection has no context.
    [[nodiscard]] JournalContext* selected_context();
    //! Ignored (no notification) for a non-empty id without a context; empty text clears.
    void select_trade(std::string_view trade_id);
    [[nodiscard]] std::vector<JournalCandidate> pending_candidates() const;
    [[nodiscard]] std::size_t pending_count() const;
    [[nodiscard]] std::size_t context_count() const noexcept { return contexts_.size(); }
    //! Resets and drops the trade's context; a selected trade hands the
    //! selection to the first pending candidate.
    void mark_saved(std::string_view trade_id);
    void reset();

    //! {"selected_trade_id", "contexts"} or nothing when no context has unsaved work.
    [[nodiscard]] std::optional<core::Json> to_simulation_state() const;
    //! Replaces every context from a saved form (also the older single-context
    //! form). A context that fails to restore is dropped and the error passed
    //! on; the contexts restored before it stay.
    void restore_from_simulation_state(const core::Json& state);

private:
    struct Slot {
        std::string trade_id;
        JournalContext context;
    };
    using Slots = std::list<Slot>;
    // Looks trade ids up by view, so routing an event builds no key text.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };

    [[nodiscard]] static bool is_pending(const JournalContext& context);
    [[nodiscard]] std::string first_pending_trade_id() const;
    JournalContext& create_context(const std::string& trade_id);
    void clear_contexts();
    void notify();

    SymbolProvider symbol_provider_;
    Slots contexts_;
    std::unordered_map<std::string, Slots::iterator, IdHash, std::equal_to<>> index_;
    std::string selected_trade_id_;
    std::vector<JournalQueueListenerHandle> listeners_;
};

}  // namespace tav::journal
