// app/ShellChallengeHooks.cpp
//
// The running simulation's side of the challenge: the start of an attempt
// with the simulation and the trade events turned into challenge events.
#include <QString>
#include <QTimer>

#include "app/ShellChallenge.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "challenge/ChallengeStatus.hpp"
#include "challenge/ChallengeWorkspacePersistence.hpp"
#include "challenge/ui/ChallengeCompletionDialog.hpp"
#include "core/Log.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/guarded.hpp"

namespace tav::app {

using namespace tav::challenge;

namespace {

constexpr const char* PROP_FIRM_MODE = "Prop Firm Challenge";
constexpr const char* CHALLENGE_SAVE_FAILED_TEXT = "Challenge progress could not be saved; the trade itself was completed.";
constexpr const char* RESTART_FAILED_TEXT = "A new challenge could not be started; the replay goes on.";

const auto& shell_challenge_hooks_logger() {
    static const auto log = core::get_logger("tavrello");
    return log;
}

std::string start_text(const setup::ConfigDateTime& start) {
    return std::visit([](const auto& time) { return storage::canonical_utc_iso(storage::TimeValue(time)); }, start);
}

bool attached_live(const ChallengeEngine& engine) {
    const ChallengeSession* session = engine.active_session();
    return session != nullptr && !is_terminal_challenge_status(session->status);
}

}  // namespace

class ShellChallenge::TradingGate final : public trading_ui::ChallengeGate {
public:
    explicit TradingGate(ShellChallenge& owner) : owner_(&owner) {}
    [[nodiscard]] bool operation_allowed(std::string_view operation) override {
        return owner_->challenge_operation_allowed(operation);
    }
    [[nodiscard]] bool has_active_session() const override {
        return owner_->challenge_engine_->active_session() != nullptr;
    }
    ShellChallenge* owner_;
};

bool ShellChallenge::prop_firm_start_allowed(
    const setup::SimulationConfig& config, const std::function<void(const QString& title, const QString& text)>& warn) {
    if (config.mode != PROP_FIRM_MODE) {
        return true;
    }
    if (!reload_repositories(true)) {
        quit_();
        return false;
    }
    if (!challenge_manager_->selected_challenge()) {
        warn("No Challenge Selected", "Select or configure a prop firm challenge before starting Prop Firm Mode.");
        return false;
    }
    return true;
}

bool ShellChallenge::ensure_prop_firm_challenge_session(
    const setup::SimulationConfig& config, const std::function<void(const QString& title, const QString& text)>& warn) {
    if (config.mode != PROP_FIRM_MODE) {
        challenge_engine_->shutdown();
        challenge_publication_gate_.reset();
        return true;
    }
    if (!reload_repositories(true)) {
        quit_();
        return false;
    }
    const std::optional<ChallengeDefinition> definition = challenge_manager_->selected_challenge();
    if (!definition) {
        warn("No Challenge Selected", "Select or configure a prop firm challenge before starting Prop Firm Mode.");
        return false;
    }
    if (const std::optional<ChallengeSession> active = challenge_session_manager_->active_session()) {
        challenge_publication_gate_.reset(active->session_id);
    }
    const ChallengeSession started = start_fresh_challenge_session(
        *definition, *challenge_session_manager_, *challenge_state_manager_, *challenge_engine_,
        start_text(config.start_datetime));
    challenge_publication_gate_.seed_session(challenge_engine_->active_session());
    pending_start_message_ = "Started challenge session: " + started.challenge_name;
    return true;
}

std::optional<ChallengeSession> ShellChallenge::restore_prop_firm_challenge_session(
    const core::Json& document, const setup::SimulationConfig& config,
    const std::function<void(const QString& title, const QString& text)>& warn) {
    if (config.mode != PROP_FIRM_MODE) {
        challenge_engine_->shutdown();
        challenge_publication_gate_.reset();
        return std::nullopt;
    }
    if (!reload_repositories(false)) {
        quit_();
        return std::nullopt;
    }
    const auto text = [&document](const char* key) {
        const auto found = document.is_object() ? document.find(key) : document.end();
        return found != document.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    if (const auto part = document.is_object() ? document.find("prop_firm_workspace") : document.end();
        part != document.end()) {
        if (std::optional<ChallengeSession> restored =
                restore_challenge_workspace(*part, *challenge_manager_, *challenge_session_manager_, *challenge_engine_)) {
            present_restored(*restored);
            return restored;
        }
    }
    std::optional<ChallengeSession> found =
        challenge_session_manager_->recover_session(text("challenge_session_id"), text("challenge_definition_id"));
    if (!found) {
        return ensure_prop_firm_challenge_session(config, warn) && challenge_engine_->active_session() != nullptr
                   ? std::optional<ChallengeSession>(*challenge_engine_->active_session())
                   : std::nullopt;
    }
    if (found->status == CHALLENGE_STATUS_CREATED) {
        found = challenge_state_manager_->activate_session(*found, found->start_timestamp);
    }
    const ChallengeSession restored = challenge_engine_->restore_session(*found);
    present_restored(restored);
    return restored;
}

void ShellChallenge::detach_for_replaced_account() {
    challenge_engine_->shutdown();
    challenge_publication_gate_.reset();
    pending_start_message_.clear();
}

void ShellChallenge::present_restored(const ChallengeSession& session) {
    challenge_publication_gate_.seed_session(challenge_engine_->active_session());
    const ChallengeEvent restored = ChallengeWorkspaceRestoredEvent{
        .timestamp = !session.latest_evaluation_time.empty() ? session.latest_evaluation_time : session.start_timestamp,
        .session_id = session.session_id,
        .challenge_name = session.challenge_name};
    challenge_presentation_bridge_->publish_current(PresentedEvent{&restored, nullptr}, &session);
}

void ShellChallenge::bind_trading_workspace(ShellTradingWorkspace& trading) {
    trading_ui::TradingWorkspace& workspace = trading.workspace();
    workspace_ = &workspace;
    if (!trading_gate_) {
        trading_gate_ = std::make_shared<TradingGate>(*this);
        trade_listener_ = trading::make_lifecycle_listener(
            [gate = std::weak_ptr<TradingGate>(trading_gate_)](const trading::TradeLifecycleEvent& event) {
                if (const auto alive = gate.lock()) alive->owner_->handle_challenge_trade_lifecycle_event(event);
            });
        trade_quiet_range_ = [gate = std::weak_ptr<TradingGate>(trading_gate_)]() {
            const auto alive = gate.lock();
            return alive ? alive->owner_->challenge_quiet_equity_range() : std::optional(trading::QuietEquityRange{});
        };
    }
    trading.set_challenge_gate(trading_gate_);
    // A second registration is ignored.
    (void)workspace.current_trade_adapter().add_listener(trade_listener_, trade_quiet_range_);
    show_pending_start_message();
}

void ShellChallenge::show_pending_start_message() {
    // Without its window the workspace would drop the message: it waits.
    if (workspace_ == nullptr || pending_start_message_.empty() || !workspace_->ports().services->has_window()) {
        return;
    }
    workspace_->show_status_message(std::exchange(pending_start_message_, {}));
}

bool ShellChallenge::challenge_operation_allowed(std::string_view operation) {
    const ChallengePermissionResult permission = challenge_runtime_enforcer_->permission_for(operation);
    if (permission.allowed) {
        return true;
    }
    notify_challenge_permission_denied(permission);
    return false;
}

void ShellChallenge::notify_challenge_permission_denied(const ChallengePermissionResult& permission) {
    if (workspace_ != nullptr && workspace_->ports().services->has_window()) {
        workspace_->show_status_message(permission.message);
        workspace_->ports().prompts->warning("Challenge Access", permission.message);
    }
}

void ShellChallenge::handle_challenge_lifecycle_event(const ChallengeLifecycleEvent& event) {
    if (!event.is_passed() && !event.is_failed()) {
        return;
    }
    if (!handled_challenge_completion_events_.insert(event.event_id).second) {
        return;
    }
    // The attempt has ended: the market stops where it ended, so the dialog
    // is read at the moment it describes.
    if (workspace_ != nullptr) {
        workspace_->ports().replay_commands->pause();
    }
    // Not inside the engine's or the adapter's delivery: the next turn of the event loop.
    QTimer::singleShot(0, completion_context_.get(),
                       tav::ui::guarded("Challenge completion", [this, event] { show_challenge_completion_dialog(event); }));
}

void ShellChallenge::show_challenge_completion_dialog(const ChallengeLifecycleEvent& event) {
    QWidget* window = window_provider_ ? window_provider_() : nullptr;
    if (window == nullptr) {
        return;
    }
    int result = 0;
    {
        challenge::ui::ChallengeCompletionDialog dialog(event, window, [this] {
            return zone_provider_ ? zone_provider_() : std::string("UTC");
        });
        result = dialog.exec();
    }
    if (result == static_cast<int>(challenge::ui::ChallengeCompletionAction::START_NEW_CHALLENGE)) {
        tav::ui::run_guarded("Challenge restart", [&] { (void)start_new_challenge_from_completion(event); },
                        [this](const std::string&) {
                            if (workspace_ != nullptr) workspace_->show_status_message(RESTART_FAILED_TEXT);
                        });
    }
}

std::optional<ChallengeSession> ShellChallenge::start_new_challenge_from_completion(const ChallengeLifecycleEvent& event) {
    const std::optional<ChallengeSession> completed = challenge_session_manager_->get_session(event.session_id);
    // The account stands where the ended attempt left it: the new one measures from there.
    std::optional<ChallengeAccountFigures> account;
    if (workspace_ != nullptr) {
        account = ChallengeAccountFigures{.balance = workspace_->account_manager().balance(),
                                          .equity = workspace_->account_manager().equity()};
    }
    const ChallengeRestartOutcome outcome = challenge_restart_service_->start_new_challenge(
        completed ? &*completed : nullptr, event.timestamp, account);
    if (!outcome.session) {
        notify_challenge_permission_denied(outcome.permission);
        return std::nullopt;
    }
    challenge_publication_gate_.seed_session(challenge_engine_->active_session());
    if (workspace_ != nullptr) {
        (void)workspace_->current_trade_adapter().add_listener(trade_listener_, trade_quiet_range_);
    }
    return outcome.session;
}

std::string ShellChallenge::challenge_replay_event_timestamp(const trading::TradeLifecycleEvent* event) const {
    std::optional<core::UtcTime> time;
    if (event != nullptr && event->snapshot) {
        time = event->snapshot->timestamp();
    }
    return challenge_replay_timestamp(time);
}

std::string ShellChallenge::challenge_replay_timestamp(std::optional<core::UtcTime> time) const {
    if (!time && workspace_ != nullptr) {
        if (const std::optional<trading::MarketSnapshot> current = workspace_->current_replay_market_snapshot()) {
            time = current->timestamp();
        }
    }
    if (time && time->time_since_epoch().count() != 0) {
        return storage::canonical_utc_iso(*time);
    }
    const ChallengeSession* session = challenge_engine_->active_session();
    if (session == nullptr) {
        return {};
    }
    const std::string& text = !session->latest_evaluation_time.empty() ? session->latest_evaluation_time
                                                                        : session->start_timestamp;
    const std::string canonical = storage::canonical_utc_iso(storage::TimeValue(text));
    return canonical.empty() ? text : canonical;
}

void ShellChallenge::hold_valuation(const trading::TradeLifecycleEvent& event) {
    held_valuation_time_ = event.snapshot ? std::optional<core::UtcTime>(event.snapshot->timestamp()) : std::nullopt;
    // A flag of its own: asking the timer costs more, on every unit.
    if (!held_valuation_timer_armed_) {
        held_valuation_timer_armed_ = true;
        held_valuation_timer_->start();
    }
}

void ShellChallenge::publish_held_valuation() {
    if (!attached_live(*challenge_engine_)) {
        return;
    }
    const ChallengeSession& session = *challenge_engine_->active_session();
    const std::optional<HeldValuation> held = challenge_publication_gate_.release_held_valuation(session);
    if (!held) {
        return;
    }
    try {
        (void)publish_challenge_event(EquityChangedEvent{.timestamp = challenge_replay_timestamp(held_valuation_time_),
                                                         .session_id = session.session_id,
                                                         .equity = held->equity,
                                                         .floating_profit = held->floating_profit},
                                      false);
    } catch (const std::exception& failure) {
        // As for a valuation handed on at once: the engine keeps its state in
        // memory and the next written event or flush catches the file up.
        shell_challenge_hooks_logger()->error("Challenge hook failed for a held valuation: {}", failure.what());
        if (workspace_ != nullptr) {
            workspace_->show_status_message(CHALLENGE_SAVE_FAILED_TEXT);
        }
    }
}

bool ShellChallenge::publish_challenge_event(const ChallengeEvent& event, bool count_publication) {
    if (!attached_live(*challenge_engine_)) {
        return false;
    }
    challenge_engine_->publish(event);
    if (count_publication) {
        challenge_publication_gate_.note_challenge_event_published();
    }
    return true;
}

std::optional<trading::QuietEquityRange> ShellChallenge::challenge_quiet_equity_range() const {
    // Without a live attempt or a workspace the hook does nothing with a valuation.
    if (!attached_live(*challenge_engine_) || workspace_ == nullptr) {
        return trading::QuietEquityRange{};
    }
    return challenge_publication_gate_.quiet_equity_range(*challenge_engine_->active_session());
}

void ShellChallenge::handle_challenge_trade_lifecycle_event(const trading::TradeLifecycleEvent& event) {
    using Type = trading::LifecycleEventType;
    if (!attached_live(*challenge_engine_) || workspace_ == nullptr) {
        return;
    }
    try {
        const trading::AccountManager& account = workspace_->account_manager();
        if (event.is(Type::FLOATING_PNL)) {
            const ChallengeSession& session = *challenge_engine_->active_session();
            if (challenge_publication_gate_.should_publish_equity_change(session, account.equity(),
                                                                         account.floating_pnl())) {
                (void)publish_challenge_event(EquityChangedEvent{.timestamp = challenge_replay_event_timestamp(&event),
                                                                 .session_id = session.session_id,
                                                                 .equity = account.equity(),
                                                                 .floating_profit = account.floating_pnl()},
                                              false);
            } else {
                hold_valuation(event);
            }
            return;
        }
        if (!event.is(Type::OPENED) && !event.is(Type::CLOSED) && !event.is(Type::PARTIAL_CLOSED)) {
            return;
        }
        // The attempt first sees the account as it stood when the trade came.
        publish_held_valuation();
        const std::string session_id = challenge_engine_->active_session()->session_id;
        const trading::PositionManager& positions = workspace_->position_manager();
        const int open_trades = static_cast<int>(positions.get_open_positions().size());
        int closed_trades = 0;
        for (const auto& trade : positions.get_trades()) {
            closed_trades += trade && trade->status == "CLOSED" ? 1 : 0;
        }
        const std::string trade_id = event.trade ? event.trade->trade_id : std::string();
        const std::string timestamp = challenge_replay_event_timestamp(&event);
        const auto balance_changed = [&] {
            return publish_challenge_event(BalanceChangedEvent{.timestamp = timestamp, .session_id = session_id,
                                                               .balance = account.balance(),
                                                               .closed_profit = account.closed_pnl()});
        };
        const auto equity_changed = [&] {
            return publish_challenge_event(EquityChangedEvent{.timestamp = timestamp, .session_id = session_id,
                                                              .equity = account.equity(),
                                                              .floating_profit = account.floating_pnl()});
        };
        // A group stops at the event that ends the session.
        if (event.is(Type::OPENED)) {
            (void)(publish_challenge_event(TradeOpenedEvent{.timestamp = timestamp, .session_id = session_id,
                                                            .trade_id = trade_id, .balance = account.balance(),
                                                            .equity = account.equity(), .open_trades = open_trades,
                                                            .closed_trades = closed_trades}) &&
                   balance_changed());
        } else if (event.is(Type::CLOSED)) {
            (void)(publish_challenge_event(TradeClosedEvent{.timestamp = timestamp, .session_id = session_id,
                                                            .trade_id = trade_id, .balance = account.balance(),
                                                            .equity = account.equity(), .open_trades = open_trades,
                                                            .closed_trades = closed_trades,
                                                            .closed_profit = account.closed_pnl()}) &&
                   balance_changed() && equity_changed());
        } else {
            (void)(balance_changed() && equity_changed());
        }
        challenge_publication_gate_.seed_session(challenge_engine_->active_session());
    } catch (const std::exception& failure) {
        // The trade has been executed; the engine keeps its state in memory and
        // the next written event or flush catches the file up.
        shell_challenge_hooks_logger()->error("Challenge hook failed for {}: {}", event.type_text(), failure.what());
        workspace_->show_status_message(CHALLENGE_SAVE_FAILED_TEXT);
    }
}

}  // namespace tav::app
