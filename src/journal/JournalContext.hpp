// journal/JournalContext.hpp
//
// Turns one trade's lifecycle events into its journal candidate and keeps the
// trader's unsaved inputs. Listeners receive a fresh copy of the candidate
// after every change; the list is copied before the calls, so a listener may
// subscribe or unsubscribe others while it runs. An error raised by a
// listener reaches the caller and the later listeners are not called.
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "journal/JournalCandidate.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/TradeLifecycleEvent.hpp"

namespace tav::journal {

using SymbolProvider = std::function<std::string()>;

using JournalCandidateListener = std::function<void(const JournalCandidate&)>;
//! Listeners are told apart by handle: adding the same handle twice is ignored.
using JournalCandidateListenerHandle = std::shared_ptr<const JournalCandidateListener>;

[[nodiscard]] inline JournalCandidateListenerHandle make_candidate_listener(JournalCandidateListener listener) {
    return std::make_shared<const JournalCandidateListener>(std::move(listener));
}

//! The trader's inputs; a member left absent keeps its field.
struct JournalUserFields {
    std::optional<std::string> strategy;
    std::optional<std::string> mistake;
    std::optional<std::string> remarks;
};

class JournalContext {
public:
    explicit JournalContext(SymbolProvider symbol_provider = {});

    [[nodiscard]] JournalCandidate candidate() const { return candidate_; }
    [[nodiscard]] const JournalCandidate& candidate_view() const noexcept { return candidate_; }
    [[nodiscard]] bool journal_saved() const noexcept { return journal_saved_; }

    //! Appends a new listener and calls it at once; false when already registered.
    bool add_listener(const JournalCandidateListenerHandle& listener);
    bool remove_listener(const JournalCandidateListenerHandle& listener);

    //! "OPENED", "CLOSED" and "PARTIAL_CLOSED" with a trade change the
    //! candidate; any other event changes nothing.
    void handle_trade_event(const trading::TradeLifecycleEvent& event);
    void update_from_trade_created(const trading::Trade& trade);
    void update_from_trade_closed(const trading::Trade& trade);
    void update_from_partial_close(const trading::Trade& trade, double realized_money);
    void update_user_fields(const JournalUserFields& fields);
    //! A key that is no screenshot key is ignored without notification.
    void mark_screenshot_captured(std::string_view screenshot_key,
                                  const std::optional<std::string>& file_reference = std::nullopt,
                                  const std::optional<ScreenshotMetadata>& metadata = std::nullopt);
    //! The same with the metadata as a plain object of its members.
    void mark_screenshot_captured(std::string_view screenshot_key, const std::optional<std::string>& file_reference,
                                  const core::Json& metadata_object);
    void clear_after_successful_save() { reset_current_candidate(); }
    void reset_current_candidate();

    //! The saved form {"journal_saved": false, "candidate": {...}}, or nothing
    //! when saved or empty.
    [[nodiscard]] std::optional<core::Json> to_simulation_state() const;
    //! Rebuilds the candidate from a saved form. Screenshot references that a
    //! later capture could not safely write to again are dropped (logged).
    //! JournalValueError for a number that is not numeric; the candidate is
    //! then unchanged.
    void restore_from_simulation_state(const core::Json& state);

private:
    [[nodiscard]] std::string provided_symbol() const;
    void take_trade_identity(const trading::Trade& trade, bool keep_symbol);
    void capture(std::string_view key, ScreenshotMetadataMap normalized,
                 const std::optional<std::string>& file_reference);
    void notify();

    SymbolProvider symbol_provider_;
    JournalCandidate candidate_;
    bool journal_saved_ = true;
    std::vector<JournalCandidateListenerHandle> listeners_;
};

}  // namespace tav::journal
