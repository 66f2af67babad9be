// app/ReplayWorkspaceWindow.hpp
//
// The main window of a running simulation: the chart above the terminal,
// the status header above them, the drawing toolbar at the left, the
// timeframe toolbar in the menu bar's corner, the floating trading control
// panel (a separate frameless tool window kept reachable inside the
// workspace), the drawing manager and challenge docks and the menus File,
// Indicators, Workspace, Journal, Drawings and Help. Panels of other
// subsystems come through the ports of workspace_ports.hpp.
//
// Safe forms chosen:
// - Every slot, timer callback and event handler is an exception boundary.
//   A journal that cannot be created or opened says "Unable to open journal
//   {file name}." and leaves the active journal unchanged.
// - Closing is a one-way teardown that runs once; after it, placement,
//   sizing and visibility requests do nothing.
// - Closing a simulation with changes since it was last saved or opened asks
//   "Save Simulation?" (Save, Discard, Cancel) first; Cancel, or a save that
//   did not write the file, keeps the window open.
#pragma once

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/workspace_ports.hpp"
#include "core/Json.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/ReplayOwnedFloatingTools.hpp"
#include "setup/SimulationConfig.hpp"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;

namespace tav::ovt_engine {
class ChartAppearanceManager;
class OVTChartWidget;
class QtAppearanceSettingsStore;
}  // namespace tav::ovt_engine
namespace tav::ui {
class ProductionUISettings;
}

namespace tav::app {

class TimeframeToolbar;
class TimeframeToolbarCorner;

inline constexpr QSize WORKSPACE_INITIAL_SIZE{1600, 900};
inline constexpr const char* MAIN_CHART_TERMINAL_SPLITTER = "main_chart_terminal";
inline constexpr int CONTROL_PANEL_RIGHT_OFFSET = 24;
inline constexpr int CONTROL_PANEL_TOP_OFFSET = 110;
//! Pixels between a panel the user never moved and the chart's price axis.
inline constexpr int CONTROL_PANEL_AXIS_GAP = 12;
inline constexpr int CONTROL_PANEL_EXPOSURE_MARGIN = 2;
//! Pixels between the chart's plot corner and a challenge dashboard the window places.
inline constexpr int CHALLENGE_DASHBOARD_CHART_INSET = 16;
//! Pixels a dashboard the window places keeps from the chart's edges where room is short.
inline constexpr int CHALLENGE_DASHBOARD_EDGE_GAP = 4;
//! The challenge dashboard's size when the window sizes it, and the least it takes.
inline constexpr QSize CHALLENGE_DASHBOARD_SIZE{360, 320};
inline constexpr QSize CHALLENGE_DASHBOARD_MINIMUM_SIZE{320, 240};

//! The five values the status header shows.
struct WorkspaceStatusSnapshot {
    QString session;
    QString status;
    QString time;
    int progress_value = 0;
    QString progress_text;
    friend bool operator==(const WorkspaceStatusSnapshot&, const WorkspaceStatusSnapshot&) = default;
};

//! The header's progress: value 0..1000 and its text ("No dataset" without a total).
struct WorkspaceProgress {
    int value = 0;
    QString text;
};
[[nodiscard]] WorkspaceProgress workspace_progress(std::int64_t position, std::int64_t total);
//! "Playing" gives "Running", "Stopped" "Completed" at the end and "Ready"
//! otherwise, anything else "Paused".
[[nodiscard]] QString workspace_shown_status(std::string_view replay_state, bool at_end);
//! "05 Jan 2024, 14:30" in the zone ("UTC" when empty); "Not started" for nothing.
[[nodiscard]] QString workspace_timestamp_text(const std::optional<core::UtcTime>& instant,
                                               const std::string& replay_timezone);

class ReplayWorkspaceWindow : public QMainWindow, public replay::ReplayWorkspaceWindowPort {
public:
    ReplayWorkspaceWindow(ShellContext& context, setup::SimulationConfig config, QWidget* parent = nullptr);
    ~ReplayWorkspaceWindow() override;

    [[nodiscard]] const setup::SimulationConfig& config() const noexcept { return config_; }

    // --- replay workspace port --------------------------------------------------------------
    [[nodiscard]] replay::ReplayControlPanelPort* control_panel() override { return control_panel_.data(); }
    [[nodiscard]] bool offers_workspace_status() const override { return true; }
    void update_workspace_status(std::string_view status,
                                 const replay::ReplayNavigationControlState* navigation) override;
    [[nodiscard]] std::string current_replay_timestamp_text() const override;
    void show_status_message(std::string_view text) override;
    void set_current_timeframe(std::string_view timeframe) override;

    //! The header from the replay's own state label.
    void update_workspace_status() { update_workspace_status({}, nullptr); }
    [[nodiscard]] QString workspace_compact_session_text() const;

    // --- challenge and journal ------------------------------------------------------------------
    void apply_challenge_presentation_update(const core::Json& update);
    void create_new_journal();
    void open_existing_journal();
    void show_no_active_journal_dialog();
    void show_journal_panel();
    void show_trade_review_workspace();
    void analyze_active_journal();
    void journal_navigation_placeholder(const QString& action_name);
    //! The Journal menu's "Current:" item, from the journal port's active journal.
    void refresh_journal_menu_label() { update_active_journal_menu_label(); }
    //! A floating tool the window closes and deletes with itself.
    void register_floating_tool(QWidget& tool);
    [[nodiscard]] ShellContext& shell_context() const noexcept { return context_; }

    // --- help ------------------------------------------------------------------------------------
    void open_help_url(HelpLink link, const QString& label);
    void open_user_manual();
    void show_update_check();

    // --- drawing ------------------------------------------------------------------------------------
    bool activate_drawing_workspace_tool(const std::string& tool_id);
    void show_drawing_manager();
    void delete_selected_drawing();

    // --- layout ------------------------------------------------------------------------------------
    void sync_workspace_menu();
    void open_chart_properties();
    void reset_workspace_layout();
    [[nodiscard]] core::Json workspace_extra_state() const;
    void restore_workspace_extra_state(const core::Json& state);

    // --- control panel -----------------------------------------------------------------------------
    void position_control_panel(bool force_visible = false);
    [[nodiscard]] QRect control_panel_movement_rect() const;
    QSize resize_control_panel_dock();
    void set_control_panel_visible(bool visible);
    void repaint_control_panel_exposure(const std::optional<QRect>& previous, const QRect& current);
    void position_timeframe_toolbar();

    //! Before closing: true when nothing would be lost, or the user chose
    //! Discard, or chose Save and the file was written.
    [[nodiscard]] bool confirm_close();
    //! Close steps 1 to 9, once; later calls do nothing.
    void teardown();
    void dispose_replay_owned_floating_tools();
    [[nodiscard]] bool teardown_complete() const noexcept { return workspace_teardown_complete_; }

    // --- widgets, for the shell and its checks ----------------------------------------------------
    [[nodiscard]] ovt_engine::OVTChartWidget* chart() const noexcept { return chart_; }
    [[nodiscard]] WorkspaceControlPanel* control_panel_widget() const noexcept { return control_panel_.data(); }
    [[nodiscard]] QAction* control_panel_toggle_action() const noexcept { return control_panel_toggle_action_; }
    [[nodiscard]] TimeframeToolbarCorner* timeframe_toolbar_corner() const noexcept { return timeframe_corner_; }
    [[nodiscard]] TimeframeToolbar* timeframe_toolbar() const noexcept { return timeframe_toolbar_; }
    [[nodiscard]] QMenu* workspace_menu() const noexcept { return workspace_menu_; }
    [[nodiscard]] QMenu* journal_menu() const noexcept { return journal_menu_; }
    [[nodiscard]] QAction* pending_journals_action() const noexcept { return pending_journals_action_; }
    [[nodiscard]] QAction* current_journal_action() const noexcept { return current_journal_action_; }
    [[nodiscard]] QSplitter* central_splitter() const noexcept { return central_splitter_; }
    [[nodiscard]] WorkspaceTerminal* terminal_panel() const noexcept { return terminal_panel_; }
    [[nodiscard]] QFrame* workspace_status_header() const noexcept { return status_header_; }
    [[nodiscard]] QDockWidget* drawing_manager_dock() const noexcept { return drawing_manager_dock_.data(); }
    [[nodiscard]] QDockWidget* challenge_dashboard_dock() const noexcept { return challenge_dashboard_dock_.data(); }
    [[nodiscard]] QLabel* workspace_status_value() const noexcept { return status_value_; }
    [[nodiscard]] QLabel* workspace_time_value() const noexcept { return time_value_; }
    [[nodiscard]] QLabel* workspace_session_label() const noexcept { return session_label_; }
    [[nodiscard]] QProgressBar* workspace_progress_bar() const noexcept { return progress_; }
    [[nodiscard]] const std::optional<core::Json>& pending_challenge_presentation_update() const noexcept {
        return pending_challenge_update_;
    }
    //! Text and value writes made to the header's widgets so far.
    [[nodiscard]] std::uint64_t status_widget_writes() const noexcept { return status_widget_writes_; }
    [[nodiscard]] bool control_panel_position_initialized() const noexcept { return control_panel_position_initialized_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_menus();
    void build_session_menu();
    void build_indicator_menu();
    void build_journal_menu();
    void build_drawings_menu();
    void build_help_menu();
    //! Enables the website entries only when their address is known, else says why not.
    void refresh_help_links();
    QWidget* build_toolbar();
    QFrame* build_workspace_status_header();
    void build_control_panel();
    //! Where a panel the user never moved goes: near the window's top right,
    //! left of the chart's price axis.
    [[nodiscard]] QPoint default_control_panel_position(QSize size) const;
    //! `position` of a panel of `size` the window places, moved left along its
    //! row and up, inside the client area, to where it hides the least of the
    //! terminal's buttons, boxes, fields and tabs (the History tab's Export at
    //! the terminal's right end), then of its labels and the header's: with
    //! the chart lower than the panel, above the terminal's rows it would
    //! reach into; unchanged where it meets none.
    [[nodiscard]] QPoint beside_terminal_controls(QPoint position, QSize size) const;
    //! The screen x of the chart's price axis, when the chart shows one.
    [[nodiscard]] std::optional<int> price_axis_left() const;
    //! Notes whether the place the user gave the panel lies wholly inside the
    //! client area and left of the price axis, which later placements keep.
    void remember_user_panel_place();
    //! A modal dialog that opens over the panel: the panel steps aside (hides)
    //! until the dialog closes, so it never covers the dialog's buttons.
    void step_panel_aside_for_modal();
    //! The order's Confirm card showing under the panel: the panel moves
    //! beside the card inside the client area (or, where no place is free,
    //! hides) and comes back when the card closes.
    void step_panel_aside_for_card();
    void return_panel_after_card();
    //! The global rectangle of the visible draft-order card, none while it is hidden.
    [[nodiscard]] std::optional<QRect> visible_draft_card_rect() const;
    //! The window places the floating challenge dashboard from now on (at the
    //! first show, after a layout reset), and places it.
    void place_challenge_dashboard();
    //! Places the dashboard where `challenge_dashboard_place` says, while the
    //! window places it (the user has not moved or resized it).
    void replace_challenge_dashboard();
    //! The same on the next turn of the event loop, once for many changes.
    void replace_challenge_dashboard_soon();
    //! The frame rectangle, in screen pixels, of a dashboard the window
    //! places with a frame of `margins` around it: at the top left of the
    //! chart's candles, as tall as they leave room for (between its least and
    //! its usual height), else over the panes too down to the time axis;
    //! moved along its row off the panes' titles and levels and the trading
    //! panel.
    [[nodiscard]] QRect challenge_dashboard_place(QSize margins) const;
    //! The width and height the window manager's frame adds to the dashboard.
    [[nodiscard]] QSize challenge_dashboard_frame_margins();
    //! A move or resize of the dashboard: the window's own, or the user's,
    //! after which the window no longer places it.
    void watch_challenge_dashboard(QEvent::Type type);
    //! Tells the chart how much of its plot the trading panel hides at the right, so a following
    //! replay keeps its newest candles in view.
    void update_chart_cover();
    void build_challenge_dashboard();
    void install_drawing_workspace_shortcuts();
    void refresh_pending_journal_indicator();
    void update_active_journal_menu_label();
    void open_journal(const QString& chosen, bool create);
    [[nodiscard]] bool prop_firm_mode() const;
    void defer(const char* context, std::function<void()> work);
    void show_error(const QString& text) const;

    ShellContext& context_;
    setup::SimulationConfig config_;
    bool workspace_teardown_complete_ = false;
    bool teardown_started_ = false;
    replay::ReplayOwnedFloatingTools replay_owned_floating_tools_;
    bool control_panel_visible_before_minimize_ = false;
    std::optional<core::Json> pending_challenge_update_;
    bool desktop_geometry_fitted_ = false;
    std::unique_ptr<tav::ui::ProductionUISettings> production_ui_settings_;
    std::unique_ptr<ovt_engine::QtAppearanceSettingsStore> appearance_store_;
    std::unique_ptr<ovt_engine::ChartAppearanceManager> chart_appearance_manager_;

    QWidget* toolbar_widget_ = nullptr;
    ovt_engine::OVTChartWidget* chart_ = nullptr;
    QPointer<QDockWidget> drawing_manager_dock_;
    WorkspaceTerminal* terminal_panel_ = nullptr;
    QSplitter* central_splitter_ = nullptr;
    QFrame* status_header_ = nullptr;
    QLabel* title_label_ = nullptr;
    QLabel* session_label_ = nullptr;
    QLabel* status_value_ = nullptr;
    QLabel* time_value_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::optional<WorkspaceStatusSnapshot> status_snapshot_;
    std::uint64_t status_widget_writes_ = 0;
    QPointer<QWidget> challenge_banner_;
    TimeframeToolbarCorner* timeframe_corner_ = nullptr;
    TimeframeToolbar* timeframe_toolbar_ = nullptr;
    QPointer<WorkspaceControlPanel> control_panel_;
    QAction* control_panel_toggle_action_ = nullptr;
    std::optional<QRect> control_panel_last_frame_geometry_;
    //! True once the panel was moved away from where the window last placed it
    //! (the user's drag): placements then keep the user's position.
    bool control_panel_position_initialized_ = false;
    //! Where the window last placed the panel itself.
    std::optional<QPoint> control_panel_placed_at_;
    //! The user's place of the panel from a saved workspace, from the top left
    //! of the movement rectangle, until the next placement takes it.
    std::optional<QPoint> control_panel_restored_offset_;
    //! The user placed the panel wholly inside the client area (and left of
    //! the price axis): a smaller window keeps it so instead of letting it
    //! hang outside or over the prices.
    bool control_panel_kept_inside_ = false;
    bool control_panel_kept_left_of_axis_ = false;
    //! Hidden while a modal dialog over it is open.
    bool control_panel_hidden_for_modal_ = false;
    //! The draft-order card on the chart, watched once it is first polished.
    QPointer<QWidget> draft_order_card_;
    //! Where the panel stood before it stepped aside for the card, and where it went.
    std::optional<QPoint> control_panel_place_before_card_;
    std::optional<QPoint> control_panel_place_beside_card_;
    //! Hidden while the card is shown where no place beside it is free.
    bool control_panel_hidden_for_card_ = false;
    //! The dashboard was placed, by the window or by a restored layout.
    bool challenge_dashboard_placed_ = false;
    //! The window places the dashboard: neither the user nor a restored layout
    //! gave it its place and size.
    bool challenge_dashboard_window_placed_ = false;
    bool challenge_dashboard_replace_pending_ = false;
    //! Where and how large the window last made it, and its moves and resizes
    //! the window system has not answered yet.
    QPoint challenge_dashboard_at_;
    QSize challenge_dashboard_size_;
    std::vector<QPoint> challenge_dashboard_moves_;
    std::vector<QSize> challenge_dashboard_resizes_;
    QSize challenge_dashboard_frame_margins_;
    QSize challenge_dashboard_margins_used_;
    //! The chart's pane layout the dashboard was last placed beside.
    std::int64_t challenge_dashboard_pane_revision_ = 0;
    //! The dashboard was shown with this window the first time.
    bool challenge_dashboard_shown_ = false;
    std::function<void()> challenge_feed_unsubscribe_;
    QPointer<QDockWidget> challenge_dashboard_dock_;

    QMenu* workspace_menu_ = nullptr;
    QMenu* journal_menu_ = nullptr;
    QMenu* drawings_menu_ = nullptr;
    std::vector<std::pair<QAction*, HelpLink>> help_link_actions_;
    QMenu* indicators_menu_ = nullptr;
    QAction* pending_journals_action_ = nullptr;
    QAction* current_journal_action_ = nullptr;
    QAction* chart_properties_action_ = nullptr;
    QAction* reset_layout_action_ = nullptr;
    QAction* toolbar_collapse_action_ = nullptr;
    journal::JournalQueueListenerHandle pending_journal_listener_;
    journal::PendingJournalQueue* listened_queue_ = nullptr;
};

}  // namespace tav::app
