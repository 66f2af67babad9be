// app/ShellChallenge.hpp
//
// The prop-firm challenge stack as the shell runs it, built once at start-up
// before any window exists, in this order: the definition and session
// repositories, the state manager, the engine with the core rules, the
// engine's access policy (installed into the definition repository), the
// runtime enforcer, the publication gate (with the frame timer that hands its
// held-back valuation on), the dashboard feed (16 ms frame),
// the presentation bridge and the restart service; then the completion
// handler, after the bridge. Both files are read at once. A file that cannot
// be read leaves its repository empty and untouched until the user decides
// (`resolve_damaged_challenge_files`, before any simulation can start):
// recover the backup, start without saved challenges (the file is set aside,
// kept), or quit. Of several ACTIVE sessions in the file only the newest
// stays ACTIVE; the others are cancelled at their last evaluation time.
//
// While the engine has no session attached, the views present the stored
// ACTIVE session, else the selected definition's latest stored session,
// else an unsaved CREATED preview of the selected definition. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/damaged_state_files.hpp"
#include "app/shell_ports.hpp"
#include "app/workspace_ports.hpp"
#include "challenge/ChallengeEngine.hpp"
#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengePresentationBridge.hpp"
#include "challenge/ChallengePublicationGate.hpp"
#include "challenge/ChallengeRuntime.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/ChallengeStateManager.hpp"
#include "challenge/ui/ChallengeDashboardFeed.hpp"
#include "challenge/ui/ChallengeViews.hpp"
#include "core/UtcTime.hpp"
#include "setup/SimulationCapture.hpp"
#include "setup/SimulationConfig.hpp"
#include "setup/ui/SetupWindowServices.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

class QTimer;

namespace tav::trading_ui {
class TradingWorkspace;
}

namespace tav::app {

class ShellTradingWorkspace;

//! What the user chose for a challenge file that could not be read.
enum class DamagedChallengeFileChoice { RECOVER_BACKUP, START_WITHOUT_SAVED_CHALLENGES, QUIT };

inline constexpr const char* DAMAGED_CHALLENGE_FILE_TITLE = "Challenge Data Could Not Be Read";

class ShellChallenge final : public ChallengePort, public WorkspaceChallengePort {
public:
    //! The replay zone of the running workspace window ("UTC" without one).
    using ZoneProvider = std::function<std::string()>;
    //! Asks the user about one unreadable file: the fixed text, and whether "Recover Backup" is offered.
    using DamagedFilePrompt = std::function<DamagedChallengeFileChoice(const QString& text, bool backup_available)>;

    ShellChallenge(const std::filesystem::path& definitions_file, const std::filesystem::path& sessions_file);
    ~ShellChallenge() override;
    ShellChallenge(const ShellChallenge&) = delete;
    ShellChallenge& operator=(const ShellChallenge&) = delete;

    //! Replaces the modal box that asks about an unreadable file.
    void set_damaged_file_prompt(DamagedFilePrompt prompt) { damaged_file_prompt_ = std::move(prompt); }
    //! Ends the program when the user chooses to quit over a file damaged while it runs.
    void set_quit_handler(std::function<void()> quit) { quit_ = std::move(quit); }
    [[nodiscard]] bool has_damaged_challenge_files() const noexcept {
        return definitions_damaged_ || sessions_damaged_;
    }
    //! Asks about each file that could not be read and acts on the answer;
    //! false when the user chose to quit.
    bool resolve_damaged_challenge_files();

    //! The session challenge views present while none is attached.
    [[nodiscard]] std::optional<challenge::ChallengeSession> presentation_session() const;
    [[nodiscard]] std::optional<core::Json> current_challenge_presentation_session() const override;

    //! The saved simulation's part: flushes ("workspace_save"), then captures; none without a session.
    [[nodiscard]] std::optional<setup::ChallengeCapture> capture_for_save();

    // --- the workspace window's views ---------------------------------------------------------
    void set_replay_timezone_provider(ZoneProvider provider) { zone_provider_ = std::move(provider); }
    //! The running workspace window, parent of the completion dialog (none: no dialog).
    void set_workspace_window_provider(std::function<QWidget*()> provider) { window_provider_ = std::move(provider); }
    std::function<void()> subscribe(ChallengePresentationCallback callback) override;
    [[nodiscard]] QWidget* create_dashboard(QWidget* parent) override;
    [[nodiscard]] QWidget* create_banner(QWidget* parent) override;
    void publish_challenge_presentation_update() override;
    void dispose_dashboard() override;
    void dispose_banner() override;

    // --- the setup window -----------------------------------------------------------------------
    //! Enabled definitions in the repository's order, with their session status.
    [[nodiscard]] std::vector<setup_ui::ChallengeChoice> enabled_challenges() const;
    //! Throws setup_ui::ChallengeSelectionRefused while the policy holds the selection.
    void select_challenge(const std::string& challenge_id);
    //! The policy's message while the configuration may not change.
    [[nodiscard]] std::optional<std::string> challenge_configuration_refusal() const;
    //! Runs the configuration dialog modally over the definitions, then reloads them.
    void open_challenge_configuration(QWidget* parent);
    // --- the running simulation -----------------------------------------------------------------
    //! Outside "Prop Firm Challenge" the engine is detached and the gate
    //! emptied. In that mode a fresh attempt at the selected definition starts
    //! at the configuration's start time; without a selection `warn` shows
    //! "No Challenge Selected" and the simulation must not start (false).
    //! Whether the challenge lets a simulation of `config` start, touching
    //! neither the engine nor the sessions: true outside "Prop Firm
    //! Challenge"; in it false after "No Challenge Selected" (or the quit of
    //! an unreadable file the user did not settle).
    bool prop_firm_start_allowed(const setup::SimulationConfig& config,
                                 const std::function<void(const QString& title, const QString& text)>& warn);
    bool ensure_prop_firm_challenge_session(const setup::SimulationConfig& config, const std::function<void(const QString& title, const QString& text)>& warn);
    //! A saved simulation's challenge: its embedded part, else the stored
    //! session its ids name (a CREATED one is activated first, an ended one
    //! attached as ended), else a fresh start. None outside the mode.
    std::optional<challenge::ChallengeSession> restore_prop_firm_challenge_session(
        const core::Json& document, const setup::SimulationConfig& config,
        const std::function<void(const QString& title, const QString& text)>& warn);
    //! The account the attached attempt judged is being replaced (a saved
    //! simulation is being restored): the attempt is flushed and let go, so
    //! no trade of the new account reaches it. The restore attaches the
    //! save's own attempt afterwards, if it has one.
    void detach_for_replaced_account();
    //! Hears `workspace`'s trade adapter (once per adapter), reads its account
    //! from now on and becomes the gate of its checked trading actions.
    void bind_trading_workspace(ShellTradingWorkspace& workspace);
    //! Shows "Started challenge session: ..." of a fresh attempt in the bound
    //! workspace's status bar, once its window is up; nothing when none waits.
    void show_pending_start_message();
    //! Asks the runtime enforcer for `operation` under the attached session. A
    //! refusal shows the permission's message in the workspace's status bar and
    //! in a "Challenge Access" box over the workspace window (nothing without
    //! one), and the action is dropped.
    [[nodiscard]] bool challenge_operation_allowed(std::string_view operation);
    //! Turns one trade lifecycle event into challenge events. Never throws: a
    //! challenge failure is logged and told in the status bar, the trade stands.
    void handle_challenge_trade_lifecycle_event(const trading::TradeLifecycleEvent& event);
    //! The replay time of a trade event as canonical UTC text (never the wall clock).
    [[nodiscard]] std::string challenge_replay_event_timestamp(const trading::TradeLifecycleEvent* event) const;
    //! The permission's message in the status bar and a "Challenge Access"
    //! box over the workspace window; nothing without a window.
    void notify_challenge_permission_denied(const challenge::ChallengePermissionResult& permission);
    //! A pass or fail seen for the first time schedules the completion dialog
    //! for the next turn of the event loop; anything else is ignored.
    void handle_challenge_lifecycle_event(const challenge::ChallengeLifecycleEvent& event);
    //! Runs the completion dialog over the workspace window (none without one);
    //! its "Start New Challenge" begins a new attempt.
    void show_challenge_completion_dialog(const challenge::ChallengeLifecycleEvent& event);
    //! A new attempt after the event's session, from the account as it stands
    //! (the account and the replay are not reset); none when refused.
    std::optional<challenge::ChallengeSession> start_new_challenge_from_completion(
        const challenge::ChallengeLifecycleEvent& event);
    [[nodiscard]] const std::set<std::string, std::less<>>& handled_challenge_completion_events() const noexcept {
        return handled_challenge_completion_events_;
    }
    //! Hands the valuation the gate last held back to the attached live
    //! attempt. The frame timer calls it one display frame after a valuation
    //! is held back, so the dashboard moves with the market and, once units
    //! stop arriving (a pause, a stop, the end of the data), ends on the
    //! account's exact figures; a save calls it first. Nothing when none waits.
    void publish_held_valuation();
    //! Publishes to the attached live session; false (nothing counted) without one.
    bool publish_challenge_event(const challenge::ChallengeEvent& event, bool count_publication = true);

    //! Feeds the setup window's selector (no hydration); replaces an earlier connection.
    void connect_setup_window(std::function<void(const setup_ui::ChallengeSetupUpdate&)> apply);

    [[nodiscard]] challenge::ChallengeManager& challenge_manager() noexcept { return *challenge_manager_; }
    [[nodiscard]] challenge::ChallengeSessionManager& challenge_session_manager() noexcept {
        return *challenge_session_manager_;
    }
    [[nodiscard]] challenge::ChallengeStateManager& challenge_state_manager() noexcept {
        return *challenge_state_manager_;
    }
    [[nodiscard]] challenge::ChallengeEngine& challenge_engine() noexcept { return *challenge_engine_; }
    [[nodiscard]] const std::shared_ptr<const challenge::ChallengeAccessPolicy>& challenge_access_policy() const noexcept {
        return challenge_engine_->access_policy();
    }
    [[nodiscard]] challenge::ChallengeRuntimeEnforcer& challenge_runtime_enforcer() noexcept {
        return *challenge_runtime_enforcer_;
    }
    [[nodiscard]] challenge::ChallengePublicationGate& challenge_publication_gate() noexcept {
        return challenge_publication_gate_;
    }
    [[nodiscard]] challenge::ui::ChallengeDashboardFeed& challenge_dashboard_feed() noexcept {
        return *challenge_dashboard_feed_;
    }
    [[nodiscard]] challenge::ChallengePresentationBridge& challenge_presentation_bridge() noexcept {
        return *challenge_presentation_bridge_;
    }
    [[nodiscard]] challenge::ChallengeRestartService& challenge_restart_service() noexcept {
        return *challenge_restart_service_;
    }

private:
    std::unique_ptr<challenge::ChallengeManager> challenge_manager_;
    std::unique_ptr<challenge::ChallengeSessionManager> challenge_session_manager_;
    std::unique_ptr<challenge::ChallengeStateManager> challenge_state_manager_;
    std::unique_ptr<challenge::ChallengeEngine> challenge_engine_;
    std::unique_ptr<challenge::ChallengeRuntimeEnforcer> challenge_runtime_enforcer_;
    challenge::ChallengePublicationGate challenge_publication_gate_;
    std::unique_ptr<challenge::ui::ChallengeDashboardFeed> challenge_dashboard_feed_;
    std::unique_ptr<challenge::ChallengePresentationBridge> challenge_presentation_bridge_;
    std::unique_ptr<challenge::ChallengeRestartService> challenge_restart_service_;
    ZoneProvider zone_provider_;
    std::function<QWidget*()> window_provider_;
    std::set<std::string, std::less<>> handled_challenge_completion_events_;
    std::function<bool()> completion_unsubscribe_;
    //! Deferred completion dialogs die with the stack.
    std::unique_ptr<QObject> completion_context_ = std::make_unique<QObject>();
    QPointer<challenge::ui::PropFirmChallengeDashboard> dashboard_;
    QPointer<challenge::ui::ChallengeRuntimeBanner> banner_;
    std::function<bool()> setup_window_unsubscribe_;
    trading_ui::TradingWorkspace* workspace_ = nullptr;
    //! The trading workspace's gate and trade listener reach this object
    //! through it, and find nothing once it is gone.
    class TradingGate;
    std::shared_ptr<TradingGate> trading_gate_;
    trading::TradeLifecycleListenerHandle trade_listener_;
    //! The equities at which the trade listener has no use for a valuation.
    trading::QuietEquityRangeProvider trade_quiet_range_;
    [[nodiscard]] std::optional<trading::QuietEquityRange> challenge_quiet_equity_range() const;
    std::string pending_start_message_;
    //! One display frame after a valuation is held back it is handed on.
    std::unique_ptr<QTimer> held_valuation_timer_;
    bool held_valuation_timer_armed_ = false;
    //! The replay time of the held valuation's unit.
    std::optional<core::UtcTime> held_valuation_time_;
    void hold_valuation(const trading::TradeLifecycleEvent& event);
    [[nodiscard]] std::string challenge_replay_timestamp(std::optional<core::UtcTime> time) const;

    void present_restored(const challenge::ChallengeSession& session);
    DamagedFilePrompt damaged_file_prompt_;
    std::function<void()> quit_;
    bool definitions_damaged_ = false;
    bool sessions_damaged_ = false;
    //! Reads the files again (a failure is remembered, not thrown).
    void load_definitions();
    void load_sessions();
    //! The hooks' reload: an unreadable file is put to the user; false when
    //! the simulation must not go on (the user chose to quit).
    bool reload_repositories(bool definitions);
    //! The unsaved preview keeps its id while its definition is unchanged, so
    //! that presenting it again is no visible change.
    mutable std::optional<challenge::ChallengeSession> preview_;
    mutable std::optional<challenge::ChallengeDefinition> preview_definition_;
};

}  // namespace tav::app
