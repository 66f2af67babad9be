// app/workspace_ports.hpp
//
// What the replay workspace window reaches outside itself. The window builds
// its own frame (menus, status header, timeframe toolbar, splitter, docks,
// the floating control panel's placement and the close sequence); the
// panels and operations of other subsystems come in through these ports:
// the replay (status sources, timeframe switch, the close steps), the
// modal questions and file choices, the journal, the help entries, the
// drawing tools, the trading control panel, the terminal and the prop-firm
// challenge. Each port has a stand-in that does the least honest thing
// (nothing, or a log line saying the part is not available), never a fake
// result. `ShellContext` bundles them with the shell's window and chart
// references. GUI thread only.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "replay/ReplayControlState.hpp"

class QMenu;

namespace tav::journal {
class PendingJournalQueue;
}

namespace tav::app {

// --- modal questions and file choices ------------------------------------------------

//! One modal question: a title, a text and buttons; the answer is the index
//! of the chosen button, or nothing when the box was dismissed.
struct WorkspaceQuestion {
    QString title;
    QString text;
    QStringList buttons;
    int default_button = 0;
};

class WorkspacePrompts {
public:
    virtual ~WorkspacePrompts() = default;
    [[nodiscard]] virtual std::optional<int> ask(QWidget* parent, const WorkspaceQuestion& question);
    [[nodiscard]] virtual std::optional<QString> save_file(QWidget* parent, const QString& title,
                                                           const QString& start_path, const QString& filter);
    [[nodiscard]] virtual std::optional<QString> open_file(QWidget* parent, const QString& title,
                                                           const QString& folder, const QString& filter);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
};

// --- the replay ---------------------------------------------------------------------------

class WorkspaceReplayPort {
public:
    virtual ~WorkspaceReplayPort() = default;
    //! "Playing", "Stopped" (end of data) or "Paused".
    [[nodiscard]] virtual std::string replay_state_label() const { return std::string(replay::REPLAY_STATUS_PAUSED); }
    [[nodiscard]] virtual bool replay_is_at_end() const { return false; }
    [[nodiscard]] virtual std::int64_t replay_header_total_bars() const { return 0; }
    //! The replay controller state's current position; nothing when unknown.
    [[nodiscard]] virtual std::optional<std::int64_t> current_position() const { return std::nullopt; }
    //! The progress display's (position, total); by default the current
    //! position of the header's total bars.
    [[nodiscard]] virtual std::pair<std::int64_t, std::int64_t> replay_progress_extent() const {
        return {current_position().value_or(0), replay_header_total_bars()};
    }
    //! The tick clock, else the candle cursor's time, else the manager's, else the configured start.
    [[nodiscard]] virtual std::optional<core::UtcTime> current_session_reference_datetime() const {
        return std::nullopt;
    }
    //! The market label of the current trade presentation ("Forex", ...).
    [[nodiscard]] virtual std::string market_label() const { return {}; }
    //! The timeframe manager's current timeframe; nothing when there is none.
    [[nodiscard]] virtual std::optional<std::string> current_timeframe() const { return std::nullopt; }
    //! Asks for a timeframe switch; the switch reports back through set_current_timeframe.
    virtual void change_workspace_timeframe(const std::string& timeframe);
    virtual void sync_replay_controls() {}
    virtual void refresh_indicators() {}
    virtual void save_simulation_shortcut();
    //! The indicator manager's indicator ids and their configurations, in order (JSON arrays).
    [[nodiscard]] virtual core::Json indicator_ids() const { return core::Json::array(); }
    [[nodiscard]] virtual core::Json indicator_configurations() const { return core::Json::array(); }
    //! Keeps the draft-order card inside the chart (show and resize).
    virtual void position_draft_order_card() {}
    //! Applies the trade presentation (labels, trading-mode controls) to the window.
    virtual void apply_trade_ui_projection() {}
    // Close steps 1 to 4 and 8.
    virtual void clear_chart_trade_interaction(std::string_view /*reason*/) {}
    virtual void cancel_candle_replay_navigation(std::string_view /*reason*/) {}
    virtual void interrupt_playback(std::string_view /*reason*/) {}
    virtual void flush_challenge_runtime_state(std::string_view /*reason*/) {}
    virtual void shutdown_runtime() {}
};

// --- the journal ----------------------------------------------------------------------------

class WorkspaceJournalPort {
public:
    virtual ~WorkspaceJournalPort() = default;
    //! The folder the journal dialogs start in.
    [[nodiscard]] virtual std::filesystem::path journal_folder() const { return {}; }
    [[nodiscard]] virtual std::optional<std::filesystem::path> active_journal_path() const { return std::nullopt; }
    //! Opens (or creates) the journal and makes it active; throws on failure,
    //! leaving the active journal as it was.
    virtual void set_active_ovj_journal(const std::filesystem::path& path, bool create);
    //! The queue of pending journal candidates; null when there is none.
    [[nodiscard]] virtual journal::PendingJournalQueue* pending_journal_queue() { return nullptr; }
    virtual void show_journal_panel() {}
    virtual void dispose_journal_panel() {}
    //! Shows the review window (created and registered by the journal side); throws
    //! when no journal is active.
    virtual void show_trade_review_workspace(QWidget* parent);
    //! Runs the AI export on the active journal.
    virtual void analyze_journal(QWidget* parent, const std::filesystem::path& path);
};

// --- help --------------------------------------------------------------------------------------

enum class HelpLink { TUTORIALS, WEBSITE, SUPPORT };

class WorkspaceHelpPort {
public:
    virtual ~WorkspaceHelpPort() = default;
    //! The public address of `link` (the help resources own them); empty: not known here.
    [[nodiscard]] virtual QString url_for(HelpLink /*link*/) const { return {}; }
    //! False when the browser could not be asked (an empty address included).
    virtual bool open_public_url(const QString& url);
    //! False when the manual is not installed.
    virtual bool open_user_manual() { return false; }
    virtual void show_update_check(QWidget* parent);
    virtual void show_about(QWidget* parent);
};

// --- drawing tools ------------------------------------------------------------------------------

//! The window's own drawing operations, handed to the toolbar it asks for.
struct WorkspaceDrawingActions {
    //! The window's tool activation (marks the tool active, focuses the chart).
    std::function<bool(const std::string& tool_id)> activate;
    std::function<void()> show_manager;
    std::function<void()> delete_selected;
};

class WorkspaceDrawingPort {
public:
    virtual ~WorkspaceDrawingPort() = default;
    //! The drawing toolbar, parented by the window; its buttons call `actions`.
    [[nodiscard]] virtual QWidget* create_toolbar(QWidget* parent, const WorkspaceDrawingActions& actions);
    //! The drawing manager panel shown in the "Drawing Manager" dock.
    [[nodiscard]] virtual QWidget* create_manager_panel(QWidget* parent);
    //! Binds the window's new chart to the drawing tools.
    virtual void attach_chart(ovt_engine::OVTChartWidget& /*chart*/) {}
    //! False when the controller refused (or there is none).
    virtual bool activate_tool(const std::string& /*tool_id*/) { return false; }
    [[nodiscard]] virtual bool drawing_mode_active() const { return false; }
    virtual void refresh_manager() {}
    //! Fills the "Drawings" menu; `activate` is the window's tool activation.
    virtual void fill_drawings_menu(QMenu& /*menu*/, std::function<bool(const std::string&)> /*activate*/) {}
    virtual void delete_selected() {}
    virtual void toggle_toolbar_collapsed() { collapsed_ = !collapsed_; }
    [[nodiscard]] virtual bool toolbar_collapsed() const { return collapsed_; }

private:
    bool collapsed_ = false;
};

// --- the trading control panel ---------------------------------------------------------------

//! The floating trading control panel as the window places it.
class WorkspaceControlPanel : public QFrame, public replay::ReplayControlPanelPort {
public:
    explicit WorkspaceControlPanel(QWidget* parent = nullptr) : QFrame(parent) {}
    //! The compact size, collapsed or expanded.
    [[nodiscard]] virtual QSize compact_size() const = 0;
    virtual void update_challenge_session(const core::Json& /*session*/) {}
};

//! The stand-in panel until the trading workspace provides its own: a
//! collapsed panel that only shows the replay status it is given.
class StandInControlPanel final : public WorkspaceControlPanel {
public:
    explicit StandInControlPanel(QWidget* parent = nullptr);
    [[nodiscard]] QSize compact_size() const override;
    void set_replay_status(std::string_view status) override;
    void set_timeframe_value(std::string_view timeframe) override { timeframe_ = std::string(timeframe); }
    void update_challenge_session(const core::Json& session) override { challenge_session_ = session; }
    [[nodiscard]] const std::string& timeframe_value() const noexcept { return timeframe_; }
    [[nodiscard]] const core::Json& challenge_session() const noexcept { return challenge_session_; }

private:
    std::string timeframe_;
    core::Json challenge_session_;
};

// --- the terminal -------------------------------------------------------------------------------

//! The terminal below the chart as the window sees it.
class WorkspaceTerminal : public QTabWidget {
public:
    explicit WorkspaceTerminal(QWidget* parent = nullptr) : QTabWidget(parent) {}
    virtual void refresh_terminal_tables() {}
    //! Forgets the terminal's table and tab layout.
    virtual void reset_ui_preferences() { setCurrentIndex(0); }
};

//! The stand-in terminal: the three tabs, empty.
class StandInTerminalPanel final : public WorkspaceTerminal {
public:
    explicit StandInTerminalPanel(QWidget* parent = nullptr);
};

//! The terminal tab a saved state selects: by name among "Trades", "History"
//! and "News", else the old index 0, 1 or 5 as 0, 1 or 2, else 0.
[[nodiscard]] int restored_terminal_tab_index(const std::optional<std::string>& tab_name,
                                              const std::optional<std::int64_t>& legacy_index);

// --- the prop-firm challenge ---------------------------------------------------------------------

using ChallengePresentationCallback = std::function<void(const core::Json& update)>;

class WorkspaceChallengePort {
public:
    virtual ~WorkspaceChallengePort() = default;
    //! Subscribes; the feed answers at once with its latest update. Returns the cancel handle.
    virtual std::function<void()> subscribe(ChallengePresentationCallback /*callback*/) { return {}; }
    [[nodiscard]] virtual QWidget* create_dashboard(QWidget* parent);
    [[nodiscard]] virtual QWidget* create_banner(QWidget* /*parent*/) { return nullptr; }
    virtual void publish_challenge_presentation_update() {}
    virtual void dispose_dashboard() {}
    virtual void dispose_banner() {}
};

// --- the bundle ----------------------------------------------------------------------------------------

//! What the window is built on. Unset ports get their stand-ins. The window
//! writes `chart` when built and clears both references when it closes while
//! `workspace_window` names it; the caller sets `workspace_window`.
struct ShellContext {
    std::shared_ptr<WorkspaceReplayPort> replay;
    std::shared_ptr<WorkspacePrompts> prompts;
    std::shared_ptr<WorkspaceJournalPort> journal;
    std::shared_ptr<WorkspaceHelpPort> help;
    std::shared_ptr<WorkspaceDrawingPort> drawing;
    std::shared_ptr<WorkspaceChallengePort> challenge;
    //! Builds the control panel for the trading mode; unset: the stand-in.
    std::function<WorkspaceControlPanel*(const std::string& trading_mode)> control_panel_factory;
    //! Builds the terminal; unset: the stand-in.
    std::function<WorkspaceTerminal*(QWidget* parent)> terminal_factory;
    //! The chart's interaction callbacks (drawing controller, trade interaction).
    ovt_engine::ChartCallbacks chart_callbacks;
    //! Binds the new chart to the replay command delegate, the indicator
    //! manager, the object manager and the drawing controllers.
    std::function<void(ovt_engine::OVTChartWidget& chart)> attach_chart;
    //! Records the constructor's historical-context handoff entry
    //! ("workspace_constructor_input") for the configured timeframe.
    std::function<void(const std::string& timeframe)> trace_constructor_input;
    //! Whether the replay diagnostics switch is on.
    std::function<bool()> replay_diagnostics_enabled;
    //! Fills the window's "Indicators" menu (the indicator library and the
    //! session presets); unset: the menu stays empty.
    std::function<void(QMenu& indicators_menu, QWidget& window)> build_indicators_menu;
    //! Whether the running simulation changed since it was last saved or
    //! opened; unset: nothing to lose.
    std::function<bool()> has_unsaved_changes;
    //! Saves the simulation before the window closes (asking for a file when it
    //! has none); true when the file was written.
    std::function<bool()> save_before_close;

    QPointer<QWidget> workspace_window;
    QPointer<QWidget> chart;

    //! Fills every unset port with its stand-in.
    void fill_stand_ins();
};

}  // namespace tav::app
