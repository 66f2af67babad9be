#include "app/ReplayWorkspaceWindow.hpp"
#include "app/manual_resources.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QShowEvent>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "app/TimeframeToolbar.hpp"
#include "app/public_resources.hpp"
#include "app/shell_constants.hpp"
#include "app/shell_helpers.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"
#include "ovt_engine/widgets/ChartPropertiesDialog.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"
#include "replay/ui/QtFloatingToolWindow.hpp"
#include "storage/replay_timezone.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/desktop_geometry.hpp"
#include "ui/floating_panel_geometry.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"
#include "ui/qt_text.hpp"

namespace tav::app {

namespace {

constexpr int STATUS_MESSAGE_MS = 3500;
constexpr int CHART_MINIMUM_HEIGHT_IN_SPLITTER = 360;

using tav::ui::qs;

QString product_name() { return qs(PRODUCT_NAME); }

}  // namespace

// --- header values ---------------------------------------------------------------------------------

WorkspaceProgress workspace_progress(std::int64_t position, std::int64_t total) {
    if (total <= 0) {
        return {0, qs(replay::PROGRESS_NO_DATASET)};
    }
    const std::int64_t clamped_position = std::max<std::int64_t>(position, 0);
    const long double ratio = static_cast<long double>(clamped_position) / static_cast<long double>(total);
    const auto value = static_cast<int>(std::clamp<long double>(std::trunc(ratio * 1000.0L), 0.0L, 1000.0L));
    const int percent = value / 10;
    return {value, QString::number(percent) + "%"};
}

QString workspace_shown_status(std::string_view replay_state, bool at_end) {
    if (replay_state == replay::REPLAY_STATUS_PLAYING) {
        return "Running";
    }
    if (replay_state == replay::REPLAY_STATUS_STOPPED) {
        return at_end ? "Completed" : "Ready";
    }
    return "Paused";
}

QString workspace_timestamp_text(const std::optional<core::UtcTime>& instant, const std::string& replay_timezone) {
    if (!instant) {
        return "Not started";
    }
    const std::string zone = replay_timezone.empty() ? std::string("UTC") : replay_timezone;
    const auto shown = storage::replay_display_datetime(storage::TimeValue(*instant), zone);
    if (!shown) {
        return "Not started";
    }
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto local = shown->get_local_time();
    const auto day_point = date::floor<date::days>(local);
    const date::year_month_day ymd{day_point};
    const date::hh_mm_ss<core::Microseconds> clock{local - day_point};
    return QString("%1 %2 %3, %4:%5")
        .arg(static_cast<unsigned>(ymd.day()), 2, 10, QChar('0'))
        .arg(months.at(static_cast<unsigned>(ymd.month()) - 1))
        .arg(static_cast<int>(ymd.year()), 4, 10, QChar('0'))
        .arg(static_cast<int>(clock.hours().count()), 2, 10, QChar('0'))
        .arg(static_cast<int>(clock.minutes().count()), 2, 10, QChar('0'));
}

// --- construction -----------------------------------------------------------------------------------

ReplayWorkspaceWindow::ReplayWorkspaceWindow(ShellContext& context, setup::SimulationConfig config, QWidget* parent)
    : QMainWindow(parent), context_(context), config_(std::move(config)) {
    context_.fill_stand_ins();
    // 1. Handoff trace.
    if (context_.trace_constructor_input) {
        tav::ui::run_guarded("ReplayWorkspaceWindow.handoff_trace",
                        [this] { context_.trace_constructor_input(config_.timeframe); });
    }
    // 2. Window frame.
    apply_app_icon(*this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(product_name() + " \u2014 Replay Workspace | " + QString::fromStdString(config_.symbol));
    setMinimumSize(tav::ui::PRODUCTION_UX.minimum_main_window);
    resize(WORKSPACE_INITIAL_SIZE);

    // 3. Layout preferences and chart appearance.
    production_ui_settings_ = std::make_unique<tav::ui::ProductionUISettings>(this);
    appearance_store_ = std::make_unique<ovt_engine::QtAppearanceSettingsStore>();
    chart_appearance_manager_ = std::make_unique<ovt_engine::ChartAppearanceManager>(appearance_store_.get());

    // 4. Menus.
    build_menus();

    // 5. Central widget and the drawing toolbar.
    auto* central = new QWidget(this);
    auto* central_layout = new QHBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    toolbar_widget_ = build_toolbar();
    toolbar_widget_->setParent(central);

    // 6. Chart.
    chart_ = new ovt_engine::OVTChartWidget(central, false, context_.chart_callbacks, chart_appearance_manager_.get());
    chart_->setObjectName("ReplayWorkspaceChart");
    chart_->set_replay_timezone(config_.replay_timezone);
    chart_->set_price_symbol(config_.symbol);
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A panel the user never moved follows the price axis when the chart's size changes.
    chart_->installEventFilter(this);
    context_.chart = chart_;
    // 7-9. Journal panel, indicator and drawing attachments (their subsystems bind them).
    if (context_.attach_chart) {
        context_.attach_chart(*chart_);
    }
    context_.drawing->attach_chart(*chart_);

    // 10. Drawing manager dock.
    drawing_manager_dock_ = new QDockWidget("Drawing Manager", this);
    drawing_manager_dock_->setObjectName("DrawingManagerDock");
    drawing_manager_dock_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    drawing_manager_dock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                                       QDockWidget::DockWidgetClosable);
    drawing_manager_dock_->setWidget(context_.drawing->create_manager_panel(drawing_manager_dock_));
    replay_owned_floating_tools_.register_window(replay::qt_floating_tool_window(drawing_manager_dock_));
    addDockWidget(Qt::RightDockWidgetArea, drawing_manager_dock_);
    drawing_manager_dock_->hide();

    // 11. Shortcuts.
    install_drawing_workspace_shortcuts();

    // 12. Terminal.
    terminal_panel_ = context_.terminal_factory(central);
    terminal_panel_->setMinimumHeight(60);
    // Its size decides where a panel the window placed stays off its controls.
    terminal_panel_->installEventFilter(this);
    connect(terminal_panel_, &QTabWidget::currentChanged, this,
            tav::ui::guarded("ReplayWorkspaceWindow.terminal_tab", [this] {
                terminal_panel_->refresh_terminal_tables();
                // Each tab has its controls where it has them: a panel the window
                // placed steps off those of the tab shown.
                if (!control_panel_position_initialized_) position_control_panel(false);
            }));

    // 13. Splitter.
    central_splitter_ = new QSplitter(Qt::Vertical, central);
    central_splitter_->setObjectName("MainChartTerminalSplitter");
    central_splitter_->setChildrenCollapsible(false);
    central_splitter_->setHandleWidth(4);
    central_splitter_->setStyleSheet("QSplitter::handle { background: #252B38; margin: 0px; }");
    // Under the window's menus and header the chart's own minimum height would
    // leave the terminal on a 1280 x 720 screen no room for a single row.
    chart_->setMinimumHeight(std::min(chart_->minimumHeight(), CHART_MINIMUM_HEIGHT_IN_SPLITTER));
    central_splitter_->addWidget(chart_);
    central_splitter_->addWidget(terminal_panel_);
    central_splitter_->setStretchFactor(0, 1);
    central_splitter_->setStretchFactor(1, 0);
    production_ui_settings_->restore_splitter(MAIN_CHART_TERMINAL_SPLITTER, *central_splitter_, {780, 140});
    connect(central_splitter_, &QSplitter::splitterMoved, this,
            tav::ui::guarded("ReplayWorkspaceWindow.splitter_moved", [this] {
                production_ui_settings_->save_splitter(MAIN_CHART_TERMINAL_SPLITTER, *central_splitter_);
            }));

    // 14. Body: header, banner, splitter.
    auto* body = new QWidget(central);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    status_header_ = build_workspace_status_header();
    body_layout->addWidget(status_header_);
    if (prop_firm_mode()) {
        challenge_banner_ = context_.challenge->create_banner(body);
        if (challenge_banner_) {
            body_layout->addWidget(challenge_banner_);
        }
    }
    body_layout->addWidget(central_splitter_, 1);
    central_layout->addWidget(toolbar_widget_);
    central_layout->addWidget(body, 1);
    setCentralWidget(central);

    // 16. Timeframe toolbar in the menu bar's corner.
    timeframe_corner_ = new TimeframeToolbarCorner(
        config_.timeframe, [this](const std::string& timeframe) { context_.replay->change_workspace_timeframe(timeframe); },
        menuBar());
    timeframe_toolbar_ = timeframe_corner_->toolbar;
    position_timeframe_toolbar();
    timeframe_corner_->show();
    timeframe_toolbar_->show();
    timeframe_toolbar_->raise();

    // 17. Control panel.
    build_control_panel();

    // 18. Challenge dashboard.
    if (prop_firm_mode()) {
        build_challenge_dashboard();
    }

    // 19. Status bar.
    statusBar()->setAccessibleName("Replay workspace notification area");
    statusBar()->showMessage("Replay workspace ready", 2500);

    // 20. First refresh.
    update_workspace_status("Ready", nullptr);
    context_.replay->sync_replay_controls();
    context_.replay->refresh_indicators();
    sync_workspace_menu();
}

ReplayWorkspaceWindow::~ReplayWorkspaceWindow() {
    if (listened_queue_ != nullptr && pending_journal_listener_) {
        listened_queue_->remove_listener(pending_journal_listener_);
    }
    if (challenge_feed_unsubscribe_) {
        tav::ui::run_guarded("ReplayWorkspaceWindow.unsubscribe", challenge_feed_unsubscribe_);
    }
    if (context_.chart == chart_) {
        context_.chart = nullptr;
    }
}

bool ReplayWorkspaceWindow::prop_firm_mode() const { return config_.mode == replay::PROP_FIRM_TRADING_MODE; }

void ReplayWorkspaceWindow::defer(const char* context, std::function<void()> work) {
    QTimer::singleShot(0, this, tav::ui::guarded(context, std::move(work)));
}

void ReplayWorkspaceWindow::show_error(const QString& text) const {
    context_.prompts->warning(const_cast<ReplayWorkspaceWindow*>(this), product_name(), text);
}

// --- menus -------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::build_menus() {
    build_session_menu();
    build_indicator_menu();
    workspace_menu_ = menuBar()->addMenu("Workspace");
    connect(workspace_menu_, &QMenu::aboutToShow, this,
            tav::ui::guarded("ReplayWorkspaceWindow.workspace_menu", [this] { sync_workspace_menu(); }));
    build_journal_menu();
    build_drawings_menu();
    build_help_menu();
}

void ReplayWorkspaceWindow::build_session_menu() {
    QMenu* file = menuBar()->addMenu("File");
    QAction* save = file->addAction("Save Simulation");
    save->setShortcut(QKeySequence("Ctrl+S"));
    connect(save, &QAction::triggered, this,
            tav::ui::guarded("ReplayWorkspaceWindow.save_simulation", [this] { context_.replay->save_simulation_shortcut(); },
                        [this](const std::string&) { show_error(tav::ui::safe_ui_error("save the simulation")); }));
}

void ReplayWorkspaceWindow::build_indicator_menu() {
    indicators_menu_ = menuBar()->addMenu("Indicators");
    if (context_.build_indicators_menu) {
        tav::ui::run_guarded("ReplayWorkspaceWindow.indicators_menu",
                        [this] { context_.build_indicators_menu(*indicators_menu_, *this); });
    }
}

void ReplayWorkspaceWindow::build_journal_menu() {
    journal_menu_ = menuBar()->addMenu("Journal");
    const auto add = [this](const QString& text, auto handler) {
        QAction* action = journal_menu_->addAction(text);
        connect(action, &QAction::triggered, this, tav::ui::guarded("ReplayWorkspaceWindow.journal_menu", handler));
        return action;
    };
    add("New Journal...", [this] { create_new_journal(); });
    add("Open Journal...", [this] { open_existing_journal(); });
    journal_menu_->addSeparator();
    pending_journals_action_ = add("Pending Journals (0)", [this] { show_journal_panel(); });
    pending_journals_action_->setToolTip("Open the compact workspace for unsaved pending trade journals");
    pending_journals_action_->setEnabled(false);
    journal_menu_->addSeparator();
    current_journal_action_ = journal_menu_->addAction("Current: No Active Journal");
    current_journal_action_->setEnabled(false);
    journal_menu_->addSeparator();
    add("Trade Review", [this] { show_trade_review_workspace(); });
    add("Analyze My Trades", [this] { analyze_active_journal(); });
    add("Settings", [this] { journal_navigation_placeholder("Settings"); });

    if (journal::PendingJournalQueue* queue = context_.journal->pending_journal_queue()) {
        pending_journal_listener_ = journal::make_queue_listener([this] {
            tav::ui::run_guarded("ReplayWorkspaceWindow.pending_journals", [this] { refresh_pending_journal_indicator(); });
        });
        listened_queue_ = queue;
        queue->add_listener(pending_journal_listener_);
    }
    update_active_journal_menu_label();
}

void ReplayWorkspaceWindow::build_drawings_menu() {
    drawings_menu_ = menuBar()->addMenu("Drawings");
    context_.drawing->fill_drawings_menu(
        *drawings_menu_, [this](const std::string& tool_id) { return activate_drawing_workspace_tool(tool_id); });
}

void ReplayWorkspaceWindow::build_help_menu() {
    QMenu* help = menuBar()->addMenu("Help");
    help->setToolTipsVisible(true);
    const auto add = [this, help](const QString& text, auto handler) {
        QAction* action = help->addAction(text);
        connect(action, &QAction::triggered, this, tav::ui::guarded("ReplayWorkspaceWindow.help_menu", handler));
        return action;
    };
    const auto add_link = [this, &add](const QString& text, HelpLink link) {
        help_link_actions_.emplace_back(add(text, [this, link, text] { open_help_url(link, text); }), link);
    };
    add_link("Getting Started / Tutorial", HelpLink::TUTORIALS);
    add("User Manual", [this] { open_user_manual(); });
    help->addSeparator();
    add_link("Tavrello Website", HelpLink::WEBSITE);
    add_link("Contact Support", HelpLink::SUPPORT);
    add("Check for Updates", [this] { show_update_check(); });
    add("About Tavrello", [this] { context_.help->show_about(this); });
    refresh_help_links();
    connect(help, &QMenu::aboutToShow, this,
            tav::ui::guarded("ReplayWorkspaceWindow.help_menu", [this] { refresh_help_links(); }));
}

void ReplayWorkspaceWindow::refresh_help_links() {
    for (const auto& [action, link] : help_link_actions_) {
        const bool known = !context_.help->url_for(link).isEmpty();
        action->setEnabled(known);
        action->setToolTip(known ? action->text() : QString::fromLatin1(NO_WEBSITE_CONFIGURED_TEXT));
    }
}

void ReplayWorkspaceWindow::sync_workspace_menu() {
    if (workspace_menu_ == nullptr) {
        return;
    }
    workspace_menu_->clear();
    if (control_panel_toggle_action_ != nullptr) {
        workspace_menu_->addAction(control_panel_toggle_action_);
    }
    if (drawing_manager_dock_) {
        QAction* toggle = drawing_manager_dock_->toggleViewAction();
        toggle->setText("Drawing Manager");
        workspace_menu_->addAction(toggle);
    }
    delete toolbar_collapse_action_;
    toolbar_collapse_action_ = new QAction(
        context_.drawing->toolbar_collapsed() ? "Expand Drawing Toolbar" : "Collapse Drawing Toolbar", this);
    connect(toolbar_collapse_action_, &QAction::triggered, this,
            tav::ui::guarded("ReplayWorkspaceWindow.toggle_toolbar", [this] { context_.drawing->toggle_toolbar_collapsed(); }));
    workspace_menu_->addAction(toolbar_collapse_action_);
    if (prop_firm_mode() && challenge_dashboard_dock_) {
        QAction* toggle = challenge_dashboard_dock_->toggleViewAction();
        toggle->setText("Prop Firm Challenge");
        workspace_menu_->addAction(toggle);
    }
    workspace_menu_->addSeparator();
    if (chart_properties_action_ == nullptr) {
        chart_properties_action_ = new QAction("Chart Properties...", this);
        chart_properties_action_->setShortcut(QKeySequence("Alt+Return"));
        chart_properties_action_->setStatusTip("Customize chart colors and appearance");
        connect(chart_properties_action_, &QAction::triggered, this,
                tav::ui::guarded("ReplayWorkspaceWindow.chart_properties", [this] { open_chart_properties(); }));
        reset_layout_action_ = new QAction("Reset Workspace Layout...", this);
        connect(reset_layout_action_, &QAction::triggered, this,
                tav::ui::guarded("ReplayWorkspaceWindow.reset_layout", [this] { reset_workspace_layout(); }));
    }
    workspace_menu_->addAction(chart_properties_action_);
    workspace_menu_->addSeparator();
    workspace_menu_->addAction(reset_layout_action_);
}

void ReplayWorkspaceWindow::open_chart_properties() {
    ovt_engine::ChartPropertiesDialog dialog(*chart_appearance_manager_, this);
    dialog.exec();
}

// --- drawing toolbar and shortcuts ---------------------------------------------------------------------------

QWidget* ReplayWorkspaceWindow::build_toolbar() {
    WorkspaceDrawingActions actions;
    actions.activate = [this](const std::string& tool_id) { return activate_drawing_workspace_tool(tool_id); };
    actions.show_manager = [this] { show_drawing_manager(); };
    actions.delete_selected = [this] { delete_selected_drawing(); };
    QWidget* toolbar = context_.drawing->create_toolbar(this, actions);
    toolbar->setAccessibleName("Replay workspace drawing and analysis toolbar");
    toolbar->setToolTip("Analysis tools. Alt+D collapses the toolbar; Alt+O opens Objects.");
    return toolbar;
}

void ReplayWorkspaceWindow::install_drawing_workspace_shortcuts() {
    const auto install = [this](const char* keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setObjectName(QString("DrawingShortcut ") + keys);
        connect(shortcut, &QShortcut::activated, this,
                tav::ui::guarded(std::string("ReplayWorkspaceWindow.shortcut ") + keys, std::move(action)));
    };
    for (const auto& [tool, keys] : drawing::DEFAULT_SHORTCUTS) {
        const std::string tool_id(tool);
        install(std::string(keys).c_str(), [this, tool_id] { activate_drawing_workspace_tool(tool_id); });
    }
    install("Alt+O", [this] { show_drawing_manager(); });
    install("Alt+D", [this] { context_.drawing->toggle_toolbar_collapsed(); });
}

bool ReplayWorkspaceWindow::activate_drawing_workspace_tool(const std::string& tool_id) {
    if (!context_.drawing->activate_tool(tool_id)) {
        return false;
    }
    if (chart_ != nullptr) {
        chart_->setFocus(Qt::ShortcutFocusReason);
        defer("ReplayWorkspaceWindow.chart_focus", [this] {
            if (chart_ != nullptr && context_.drawing->drawing_mode_active()) {
                chart_->setFocus(Qt::ShortcutFocusReason);
            }
        });
    }
    return true;
}

void ReplayWorkspaceWindow::show_drawing_manager() {
    if (!drawing_manager_dock_) {
        return;
    }
    context_.drawing->refresh_manager();
    drawing_manager_dock_->show();
    drawing_manager_dock_->raise();
    drawing_manager_dock_->activateWindow();
}

void ReplayWorkspaceWindow::delete_selected_drawing() { context_.drawing->delete_selected(); }

// --- status header ---------------------------------------------------------------------------------------------

QFrame* ReplayWorkspaceWindow::build_workspace_status_header() {
    auto* header = new QFrame(this);
    header->setObjectName("ReplayWorkspaceStatusHeader");
    header->setAccessibleName("Replay workspace status and session summary");
    header->setFixedHeight(46);
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(10, 4, 10, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    const auto label = [header](const QString& object_name, const QString& text, const QString& accessible) {
        auto* widget = new QLabel(text, header);
        widget->setObjectName(object_name);
        widget->setAccessibleName(accessible);
        return widget;
    };
    title_label_ = label("ReplayWorkspaceTitle", "Replay Workspace", "Replay workspace title");
    session_label_ = label("ReplayWorkspaceMeta", "", "Current replay session information");
    status_value_ = label("ReplayWorkspacePill", "Ready", "Replay status");
    time_value_ = label("ReplayWorkspacePill", "Current Time: Not started", "Current replay time");
    progress_ = new QProgressBar(header);
    progress_->setObjectName("ReplayWorkspaceProgress");
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setFormat("0%");
    progress_->setToolTip("Progress through the active replay dataset.");
    progress_->setMaximumHeight(14);
    progress_->setAccessibleName("Replay progress");
    grid->addWidget(title_label_, 0, 0);
    grid->addWidget(session_label_, 0, 1);
    grid->setColumnStretch(1, 2);
    grid->addWidget(status_value_, 0, 2);
    grid->addWidget(time_value_, 0, 3);
    grid->addWidget(progress_, 1, 0, 1, 4);
    header->setStyleSheet(
        "QFrame#ReplayWorkspaceStatusHeader { background: #101722; border-bottom: 1px solid #273244; }"
        "QLabel#ReplayWorkspaceTitle { color: #F5F8FC; font-size: 13px; font-weight: 700; }"
        "QLabel#ReplayWorkspaceMeta { color: #B9C4D4; font-size: 11px; }"
        "QLabel#ReplayWorkspacePill { background: #182335; border: 1px solid #304058; border-radius: 3px;"
        " color: #E8EEF8; font-size: 11px; padding: 3px 6px; }"
        "QProgressBar#ReplayWorkspaceProgress { border: 1px solid #304058; border-radius: 3px;"
        " background: #0B111B; color: #CFD8E6; height: 10px; text-align: center; }"
        "QProgressBar#ReplayWorkspaceProgress::chunk { background: #1E9E7B; border-radius: 2px; }");
    return header;
}

void ReplayWorkspaceWindow::update_workspace_status(std::string_view status,
                                                    const replay::ReplayNavigationControlState* /*navigation*/) {
    if (status_header_ == nullptr) {
        return;
    }
    const std::string state = status.empty() ? context_.replay->replay_state_label() : std::string(status);
    WorkspaceStatusSnapshot snapshot;
    snapshot.status = workspace_shown_status(state, state == replay::REPLAY_STATUS_STOPPED &&
                                                        context_.replay->replay_is_at_end());
    const auto [position, total] = context_.replay->replay_progress_extent();
    const WorkspaceProgress progress = workspace_progress(position, total);
    snapshot.progress_value = progress.value;
    snapshot.progress_text = progress.text;
    snapshot.session = workspace_compact_session_text();
    snapshot.time = QString::fromStdString(current_replay_timestamp_text());
    if (status_snapshot_ && *status_snapshot_ == snapshot) {
        return;
    }
    status_snapshot_ = snapshot;
    const auto write_label = [this](QLabel* label, const QString& text) {
        if (label->text() != text) {
            label->setText(text);
            ++status_widget_writes_;
        }
    };
    write_label(session_label_, snapshot.session);
    write_label(status_value_, snapshot.status);
    write_label(time_value_, snapshot.time);
    if (progress_->value() != snapshot.progress_value) {
        progress_->setValue(snapshot.progress_value);
        ++status_widget_writes_;
    }
    if (progress_->format() != snapshot.progress_text) {
        progress_->setFormat(snapshot.progress_text);
        ++status_widget_writes_;
    }
}

std::string ReplayWorkspaceWindow::current_replay_timestamp_text() const {
    return workspace_timestamp_text(context_.replay->current_session_reference_datetime(), config_.replay_timezone)
        .toStdString();
}

QString ReplayWorkspaceWindow::workspace_compact_session_text() const {
    QStringList parts;
    parts << (config_.symbol.empty() ? QString("Replay") : QString::fromStdString(config_.symbol));
    parts << QString::fromStdString(context_.replay->market_label());
    parts << QString::fromStdString(context_.replay->current_timeframe().value_or(config_.timeframe));
    parts.removeAll(QString());
    return parts.join(" | ");
}

void ReplayWorkspaceWindow::show_status_message(std::string_view text) {
    statusBar()->showMessage(qs(text), STATUS_MESSAGE_MS);
}

void ReplayWorkspaceWindow::set_current_timeframe(std::string_view timeframe) {
    config_.timeframe = std::string(timeframe);
    if (timeframe_toolbar_ != nullptr) {
        timeframe_toolbar_->set_current(config_.timeframe);
    }
    if (control_panel_) {
        control_panel_->set_timeframe_value(timeframe);
    }
    // The header's session line names the timeframe; a switch while paused is no
    // replay step, so nothing else would refresh it.
    update_workspace_status({}, nullptr);
}

// --- window events ------------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A show that the window system sends when the window comes back from
    // being minimised leaves the panel to the state change, which brings it
    // back only when it was visible before.
    const bool restored_by_system = event->spontaneous();
    tav::ui::run_guarded("ReplayWorkspaceWindow.showEvent", [this, restored_by_system] {
        if (!desktop_geometry_fitted_ && !isMaximized()) {
            desktop_geometry_fitted_ = true;
            tav::ui::fit_window_to_available(*this, size(), tav::ui::PRODUCTION_UX.minimum_main_window);
        }
        if (pending_challenge_update_) {
            const core::Json update = *pending_challenge_update_;
            apply_challenge_presentation_update(update);
        }
        position_timeframe_toolbar();
        // The show event comes before the window system maps this window, and
        // a window manager takes a tool window for this window's (and keeps it
        // above) only when it is mapped after this one: the floating tools
        // show on the next turn. One that stayed mapped while this window was
        // hidden is mapped again, for the window manager forgot it then.
        const auto mapped = [](QWidget* tool) { return tool != nullptr && tool->isVisible(); };
        const bool remap_panel = !restored_by_system && mapped(control_panel_.data());
        const bool remap_dashboard = !restored_by_system && mapped(challenge_dashboard_dock_.data());
        defer("ReplayWorkspaceWindow.show_floating_tools", [this, restored_by_system, remap_panel, remap_dashboard] {
            if (workspace_teardown_complete_ || isMinimized() || !isVisible()) {
                return;
            }
            for (const auto& [tool, remap] : {std::pair<QWidget*, bool>(control_panel_.data(), remap_panel),
                                              std::pair<QWidget*, bool>(challenge_dashboard_dock_.data(), remap_dashboard)}) {
                if (tool != nullptr && remap && tool->isVisible()) {
                    tool->hide();
                    tool->show();
                }
            }
            position_control_panel(!restored_by_system);
            if (challenge_dashboard_dock_ && !challenge_dashboard_shown_) {
                challenge_dashboard_shown_ = true;
                // Placed over the chart before it maps, so the window manager keeps that place.
                if (!challenge_dashboard_placed_) place_challenge_dashboard();
                challenge_dashboard_dock_->show();
            }
        });
        context_.replay->position_draft_order_card();
        if (timeframe_toolbar_ != nullptr) {
            timeframe_toolbar_->show();
        }
        sync_workspace_menu();
    });
}

void ReplayWorkspaceWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    tav::ui::run_guarded("ReplayWorkspaceWindow.resizeEvent", [this] {
        position_timeframe_toolbar();
        position_control_panel(false);
        context_.replay->position_draft_order_card();
        step_panel_aside_for_card();
    });
}

void ReplayWorkspaceWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The panel is a window of its own: it follows a move as it follows a resize
    // (a window system delivers a maximised window's new size before its new place),
    // and so does a dashboard the window places.
    tav::ui::run_guarded("ReplayWorkspaceWindow.moveEvent", [this] {
        position_control_panel(false);
        replace_challenge_dashboard_soon();
    });
}

void ReplayWorkspaceWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    tav::ui::run_guarded("ReplayWorkspaceWindow.changeEvent", [this] {
        if (workspace_teardown_complete_ || !control_panel_) {
            return;
        }
        if (isMinimized()) {
            control_panel_visible_before_minimize_ = control_panel_->isVisible();
            control_panel_->hide();
        } else if (control_panel_visible_before_minimize_) {
            control_panel_visible_before_minimize_ = false;
            defer("ReplayWorkspaceWindow.restore_control_panel", [this] { position_control_panel(true); });
        }
    });
}

void ReplayWorkspaceWindow::closeEvent(QCloseEvent* event) {
    // A question that cannot be asked keeps the window open: nothing is lost.
    bool close = false;
    tav::ui::run_guarded("ReplayWorkspaceWindow.confirm_close", [this, &close] { close = confirm_close(); });
    if (!close) {
        event->ignore();
        return;
    }
    tav::ui::run_guarded("ReplayWorkspaceWindow.closeEvent", [this] { teardown(); });
    QMainWindow::closeEvent(event);
}

bool ReplayWorkspaceWindow::confirm_close() {
    if (teardown_started_ || !context_.has_unsaved_changes || !context_.has_unsaved_changes()) {
        return true;
    }
    WorkspaceQuestion question{"Save Simulation?",
                               "This simulation has changes that are not saved.\n\nSave them before closing the "
                               "workspace?",
                               {"Save", "Discard", "Cancel"},
                               0};
    const std::optional<int> answer = context_.prompts->ask(this, question);
    if (answer == 1) {
        return true;
    }
    // A save that was cancelled or failed (it said why) keeps the window open.
    return answer == 0 && context_.save_before_close && context_.save_before_close();
}

void ReplayWorkspaceWindow::teardown() {
    if (teardown_started_) {
        return;
    }
    teardown_started_ = true;
    // Each step runs even when an earlier one failed, so the window never stays half open.
    const auto step = [](const char* name, auto&& body) { tav::ui::run_guarded(name, body); };
    step("workspace_close.trade_interaction",
         [this] { context_.replay->clear_chart_trade_interaction("workspace_close"); });
    step("workspace_close.candle_navigation",
         [this] { context_.replay->cancel_candle_replay_navigation("workspace close"); });
    step("workspace_close.playback", [this] { context_.replay->interrupt_playback("workspace_close"); });
    step("workspace_close.challenge_flush",
         [this] { context_.replay->flush_challenge_runtime_state("workspace_shutdown"); });
    step("workspace_close.listeners", [this] {
        if (challenge_feed_unsubscribe_) {
            auto unsubscribe = std::move(challenge_feed_unsubscribe_);
            challenge_feed_unsubscribe_ = {};
            unsubscribe();
        }
        if (listened_queue_ != nullptr && pending_journal_listener_) {
            listened_queue_->remove_listener(pending_journal_listener_);
        }
        listened_queue_ = nullptr;
    });
    step("workspace_close.challenge_widgets", [this] {
        if (challenge_dashboard_dock_) {
            context_.challenge->dispose_dashboard();
        }
        if (challenge_banner_) {
            context_.challenge->dispose_banner();
        }
    });
    step("workspace_close.floating_tools", [this] { dispose_replay_owned_floating_tools(); });
    step("workspace_close.runtime", [this] { context_.replay->shutdown_runtime(); });
    if (context_.workspace_window == this) {
        context_.workspace_window = nullptr;
        context_.chart = nullptr;
    }
}

void ReplayWorkspaceWindow::dispose_replay_owned_floating_tools() {
    if (workspace_teardown_complete_) {
        return;
    }
    workspace_teardown_complete_ = true;
    tav::ui::run_guarded("workspace_close.journal_panel", [this] { context_.journal->dispose_journal_panel(); });
    replay_owned_floating_tools_.dispose();
    control_panel_ = nullptr;
    drawing_manager_dock_ = nullptr;
    challenge_dashboard_dock_ = nullptr;
}

// --- layout ---------------------------------------------------------------------------------------------------------------

void ReplayWorkspaceWindow::reset_workspace_layout() {
    WorkspaceQuestion question{"Reset Workspace Layout?",
                               "Restore the default panel, table, and terminal layout?\n\nTrading data and "
                               "simulation state will not be changed.",
                               {"Reset", "Cancel"},
                               1};
    if (context_.prompts->ask(this, question) != 0) {
        return;
    }
    production_ui_settings_->reset();
    central_splitter_->setSizes({780, 140});
    terminal_panel_->reset_ui_preferences();
    // The panels go back to the places the window gives them.
    control_panel_position_initialized_ = false;
    control_panel_restored_offset_.reset();
    control_panel_kept_inside_ = false;
    control_panel_kept_left_of_axis_ = false;
    position_control_panel(false);
    place_challenge_dashboard();
    show_status_message("Workspace layout restored");
}

core::Json ReplayWorkspaceWindow::workspace_extra_state() const {
    core::Json sizes = core::Json::array();
    for (const int size : central_splitter_->sizes()) {
        sizes.push_back(size);
    }
    core::Json state = core::Json::object();
    state["selected_timeframe"] = config_.timeframe;
    state["terminal_tab"] = terminal_panel_->currentIndex();
    state["terminal_tab_name"] = terminal_panel_->tabText(terminal_panel_->currentIndex()).toStdString();
    state["central_splitter_sizes"] = sizes;
    state["indicator_ids"] = context_.replay->indicator_ids();
    state["indicators"] = context_.replay->indicator_configurations();
    state["splitter_sizes"] = sizes;
    state["indicator_pane_layout"] = chart_ != nullptr ? chart_->indicator_pane_layout_state() : core::Json(nullptr);
    // The user's place of the trading panel, from the top left of the client area.
    if (control_panel_ && control_panel_position_initialized_) {
        const QPoint offset = control_panel_->frameGeometry().topLeft() - control_panel_movement_rect().topLeft();
        state["control_panel_offset"] = core::Json::array({offset.x(), offset.y()});
    }
    return state;
}

void ReplayWorkspaceWindow::restore_workspace_extra_state(const core::Json& state) {
    // Called after a saved layout was applied: the dashboard keeps its saved place.
    challenge_dashboard_placed_ = true;
    challenge_dashboard_window_placed_ = false;
    if (!state.is_object() || state.empty()) {
        return;
    }
    std::optional<std::string> tab_name;
    if (const auto found = state.find("terminal_tab_name"); found != state.end() && found->is_string()) {
        tab_name = found->get<std::string>();
    }
    std::optional<std::int64_t> tab_index;
    if (const auto found = state.find("terminal_tab"); found != state.end() && !found->is_null()) {
        tab_index = found->get<std::int64_t>();  // not a number: raises to the restore
    }
    terminal_panel_->setCurrentIndex(restored_terminal_tab_index(tab_name, tab_index));
    const core::Json* sizes = nullptr;
    if (const auto found = state.find("splitter_sizes"); found != state.end() && found->is_array() && !found->empty()) {
        sizes = &*found;
    } else if (const auto legacy = state.find("central_splitter_sizes"); legacy != state.end() && legacy->is_array()) {
        sizes = &*legacy;
    }
    if (sizes != nullptr && static_cast<int>(sizes->size()) == central_splitter_->count()) {
        QList<int> values;
        for (const core::Json& value : *sizes) {
            if (!value.is_number()) {
                throw core::ValueError("Splitter sizes must be numbers.");
            }
            values.push_back(static_cast<int>(value.get<double>()));
        }
        central_splitter_->setSizes(values);
    }
    if (const auto layout = state.find("indicator_pane_layout");
        layout != state.end() && !layout->is_null() && chart_ != nullptr) {
        chart_->restore_indicator_pane_layout(*layout);
    }
    if (const auto offset = state.find("control_panel_offset"); offset != state.end() && offset->is_array() &&
                                                                   offset->size() == 2 && (*offset)[0].is_number() &&
                                                                   (*offset)[1].is_number()) {
        control_panel_restored_offset_ =
            QPoint(static_cast<int>((*offset)[0].get<double>()), static_cast<int>((*offset)[1].get<double>()));
        if (control_panel_ && control_panel_->isVisible()) position_control_panel(false);
    }
}

}  // namespace tav::app
