// The workspace's floating windows under a real window manager (CTest runs
// this program once more on an X display of its own with openbox): the
// trading panel and the challenge dashboard stay above the workspace window
// however the window manager restacks it, after a click on the chart, on the
// Confirm card, on a menu and after a message box. The clicks and keys go
// through the X server (xdotool), so the window manager sees them as it sees
// a hand's. Offscreen there is no window manager, and nothing to see: the
// test skips there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellChallenge.hpp"
#include "app/ShellIndicators.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/StartupWindow.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "app/app_style.hpp"
#include "challenge/ChallengeManager.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "support/EventLoopWait.hpp"
#include "trading_ui/DraftOrderCard.hpp"
#include "trading_ui/FloatingControlPanel.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test_support::wait_until;

//! A day of flat one-minute EURUSD.
void write_minutes(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path);
    out << "time,open,high,low,close,volume\n";
    for (int i = 0; i < 1440; ++i) {
        out << fmt::format("2024-03-04 {:02}:{:02}:00,1.10000,1.10010,1.09990,1.10000,10\n", i / 60, i % 60);
    }
}

//! Runs xdotool with `arguments`: a pointer or key event through the X server.
void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

class WorkspaceUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X display with a window manager (CTest's app_window_manager run gives one)";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            GTEST_SKIP() << "xdotool is not installed (bash scripts/install-deps.sh installs it)";
        }
        write_minutes(csv);
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
    }

    //! A Prop Firm replay in a workspace window of `size` at the screen's corner.
    ReplayWorkspaceWindow* open_prop_firm_workspace(QSize size) {
        challenge::ChallengeDefinition definition;
        definition.challenge_name = "Evaluation 10K";
        ShellChallenge& challenge = *shell->challenge;
        challenge.select_challenge(challenge.challenge_manager().create_challenge(definition).challenge_id);
        shell->data_selection.selected_csv_path = csv.string();
        shell->data_manager->load_csv(csv);
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.start_datetime = core::UtcTime{sys_days{year{2024} / 3 / 4} + hours{2}};
        config.mode = "Prop Firm Challenge";
        config.account_currency = "USD";
        if (!shell->start_simulation(config)) return nullptr;
        ReplayWorkspaceWindow* window = shell->workspace_window.data();
        window->showNormal();
        window->setGeometry(QRect(QPoint(0, 0), size));
        return window;
    }

    //! `open_prop_firm_workspace`, once the panel and the dashboard show
    //! above it, with an RSI pane added under the candles.
    void open_with_rsi_pane(QSize size, ReplayWorkspaceWindow*& window) {
        window = open_prop_firm_workspace(size);
        ASSERT_NE(window, nullptr);
        panel = window->control_panel_widget();
        dashboard = window->challenge_dashboard_dock();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(dashboard, nullptr);
        ASSERT_TRUE(wait_until([&] {
            return window->isActiveWindow() && shown_above(*panel) && shown_above(*dashboard);
        })) << "the tools never showed above the workspace";
        ShellIndicators* indicators = shell->replay_runtime->indicators();
        ASSERT_NE(indicators, nullptr);
        indicators->glue().set_settings_dialog_runner(
            [](const std::string&, const core::Json& settings, QWidget*) { return std::optional(settings); });
        indicators->glue().add_indicator("RSI");
    }

    //! Whether the X server shows `tool` at its middle, which lies over the
    //! workspace: the window at that point, top of the stacking order, is the tool's.
    static bool shown_above(const QWidget& tool) {
        const QWidget* top = QApplication::topLevelAt(tool.frameGeometry().center());
        return top != nullptr && top == tool.window();
    }
    //! The window manager has done with the last event: the tools are still on
    //! top a little later (or fall behind within it).
    void expect_tools_above(const char* when) {
        (void)wait_until([&] { return !shown_above(*panel) || !shown_above(*dashboard); }, 250);
        EXPECT_TRUE(shown_above(*panel)) << "the trading panel, " << when;
        EXPECT_TRUE(shown_above(*dashboard)) << "the challenge dashboard, " << when;
    }
    //! A left click at the global point `at`, through the X server.
    static void click(QPoint at) {
        xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
    //! For the record, with TAV_WORKSPACE_SHOTS naming a folder: the screen as it is.
    static void screen_shot(const QString& name) {
        const char* folder = std::getenv("TAV_WORKSPACE_SHOTS");
        QScreen* screen = QGuiApplication::primaryScreen();
        if (folder == nullptr || screen == nullptr) return;
        QTest::qWait(300);  // for the record only: the windows have painted what they show
        screen->grabWindow(0).save(QStringLiteral("%1/%2.png").arg(QString::fromUtf8(folder), name));
    }

    QTemporaryDir dir;
    fs::path csv = fs::path(dir.path().toStdString()) / "workspace" / "Data" / "Candle" / "EURUSD_M1.csv";
    std::unique_ptr<ShellState> shell;
    QWidget* panel = nullptr;
    QWidget* dashboard = nullptr;
};

TEST_F(WorkspaceUnderWindowManager, ThePanelAndTheDashboardStayAboveTheWorkspaceWindow) {
    const bool shots = std::getenv("TAV_WORKSPACE_SHOTS") != nullptr;
    if (shots) qApp->setStyleSheet(app_style());
    ReplayWorkspaceWindow* window = open_prop_firm_workspace({1280, 720});
    ASSERT_NE(window, nullptr);
    panel = window->control_panel_widget();
    dashboard = window->challenge_dashboard_dock();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(dashboard, nullptr);
    for (const QSize size : shots ? std::vector<QSize>{{1920, 1080}, {1280, 720}} : std::vector<QSize>{{1280, 720}}) {
        SCOPED_TRACE(fmt::format("{} x {}", size.width(), size.height()));
        window->setGeometry(QRect(QPoint(0, 0), size));
        // Shown, mapped by the window manager and placed over the workspace.
        ASSERT_TRUE(wait_until([&] {
            return window->isActiveWindow() && window->geometry().contains(panel->frameGeometry().center()) &&
                   window->geometry().contains(dashboard->frameGeometry().center()) && shown_above(*panel) &&
                   shown_above(*dashboard);
        })) << "the tools never showed above the workspace";
        ovt_engine::OVTChartWidget& chart = *window->chart();
        const QPoint empty_chart = chart.mapToGlobal(QPoint(chart.viewport_state.plot_left() + 40, chart.height() - 60));

        // The trader works on the dashboard, then clicks into the chart.
        click(dashboard->mapToGlobal(QPoint(dashboard->width() / 2, dashboard->height() - 20)));
        ASSERT_TRUE(wait_until([&] { return dashboard->isActiveWindow(); }));
        click(empty_chart);
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
        expect_tools_above("after a click on the chart");
        screen_shot(QStringLiteral("panel_after_a_click_on_the_chart_%1x%2").arg(size.width()).arg(size.height()));

        // A click on the Confirm card of a new order.
        trading_ui::FloatingControlPanel& ticket = dynamic_cast<WorkspaceTradingPanel&>(*panel).panel();
        ticket.buy_button()->click();
        auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(
            shell->replay_runtime->trading()->services().draft_order_card());
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(wait_until([&] { return card->isVisible(); }));
        click(card->title_label()->mapToGlobal(card->title_label()->rect().center()));
        expect_tools_above("after a click on the Confirm card");
        card->cancel_button()->click();

        // A menu opened and closed.
        QMenuBar& menus = *window->menuBar();
        click(menus.mapToGlobal(menus.actionGeometry(menus.actions().front()).center()));
        ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() != nullptr; }));
        xdotool({"key", "Escape"});
        ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() == nullptr; }));
        click(empty_chart);
        expect_tools_above("after a menu");

        // A message box closed with its OK button; the window manager gives the workspace back the focus.
        QTimer::singleShot(0, [] {
            QAbstractButton* ok = nullptr;
            (void)wait_until([&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ok = box != nullptr ? box->button(QMessageBox::Ok) : nullptr;
                return ok != nullptr && shown_above(*box) &&
                       QApplication::topLevelAt(ok->mapToGlobal(ok->rect().center())) == box;
            });
            if (ok != nullptr) click(ok->mapToGlobal(ok->rect().center()));
        });
        QMessageBox::information(window, "Tavrello", "A message over the workspace.");
        (void)wait_until([&] { return window->isActiveWindow(); });
        expect_tools_above("after a message box");
    }
    if (shots) qApp->setStyleSheet(QString());
}

// The floating windows, as the window manager stacks them, leave the
// workspace's own controls and readouts in sight: the chart's Return to
// Replay button, shown once a right drag pans the chart back, lies beside
// the trading panel and a click on it takes the chart back to the replay;
// the chart knows where both windows float, so its RSI pane writes its title
// and levels beside them; and with the terminal enlarged, a click on the
// History tab finds its Filters, Columns and Export beside the panel, and
// Export opens its menu.
TEST_F(WorkspaceUnderWindowManager, TheFloatingWindowsLeaveTheWorkspacesControlsInSight) {
    const bool shots = std::getenv("TAV_WORKSPACE_SHOTS") != nullptr;
    if (shots) qApp->setStyleSheet(app_style());
    ReplayWorkspaceWindow* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_with_rsi_pane({1920, 1080}, window));
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const auto in_sight = [&](const QWidget& control) {
        const QPoint middle = control.mapToGlobal(control.rect().center());
        return control.isVisible() && QApplication::topLevelAt(middle) == window;
    };

    // A click into the chart and Next Candle (the Right key): the replay runs.
    const std::size_t cursor = shell->replay_runtime->candle_step->source_cursor_bar();
    click(chart.mapToGlobal(QPoint(chart.viewport_state.plot_left() + 40, chart.viewport_state.plot_height() - 40)));
    xdotool({"key", "Right"});
    ASSERT_TRUE(wait_until([&] { return shell->replay_runtime->candle_step->source_cursor_bar() > cursor; }))
        << "Next Candle did not step";
    // A right drag over the candles right of the dashboard pans the chart back
    // in time, the newest candle out of sight.
    const int left = chart.mapFromGlobal(dashboard->frameGeometry().topRight()).x() + 40;
    const QPoint from = chart.mapToGlobal(QPoint(left, chart.viewport_state.plot_height() / 2));
    const int span = chart.viewport_state.plot_right() - left - 40;
    xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "3"});
    for (int step = 1; step <= 8; ++step) {
        xdotool({"mousemove", "--sync", QString::number(from.x() + span * step / 8), QString::number(from.y())});
    }
    xdotool({"mouseup", "3"});
    QPushButton* back = chart.return_to_replay_button;
    ASSERT_TRUE(wait_until([&] { return back->isVisible(); })) << "the pan did not detach the chart";
    EXPECT_TRUE(wait_until([&] { return in_sight(*back); })) << "Return to Replay lies under a floating window";
    screen_shot(QStringLiteral("return_to_replay_beside_the_panel"));
    click(back->mapToGlobal(back->rect().center()));
    EXPECT_TRUE(wait_until([&] { return !back->isVisible(); })) << "the click did not reach Return to Replay";

    // Where the windows float over the chart, its labels keep out from under them.
    const QRect chart_area(chart.mapToGlobal(QPoint(0, 0)), chart.size());
    for (const QWidget* tool : {panel, dashboard}) {
        const auto known = [&] {
            const QRect over = tool->frameGeometry().intersected(chart_area).translated(-chart_area.topLeft());
            const std::vector<QRect>& covers = chart.covering_windows();
            return !over.isEmpty() && std::find(covers.begin(), covers.end(), over) != covers.end();
        };
        EXPECT_TRUE(wait_until(known)) << "the chart does not know where " << tool->metaObject()->className()
                                       << " floats";
    }

    // The trader drags the splitter up, leaving the chart lower than the panel, and clicks the History tab.
    auto* splitter = window->findChild<QSplitter*>(QStringLiteral("MainChartTerminalSplitter"));
    ASSERT_NE(splitter, nullptr);
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    xdotool({"mousemove", "--sync", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"});
    const int target = chart_area.top() + 300;
    for (int step = 1; step <= 8; ++step) {
        xdotool({"mousemove", "--sync", QString::number(grip.x()),
                 QString::number(grip.y() + (target - grip.y()) * step / 8)});
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_until([&] { return chart.height() < panel->height(); }))
        << "the splitter did not move: the chart is " << chart.height() << " px high, the grip was at " << grip.y()
        << " for " << target;
    QTabWidget& terminal = *window->terminal_panel();
    QTabBar& tabs = *terminal.tabBar();
    click(tabs.mapToGlobal(tabs.tabRect(1).center()));
    ASSERT_TRUE(wait_until([&] { return terminal.currentIndex() == 1; }));
    QPushButton* export_button = nullptr;
    std::vector<QPushButton*> controls;
    for (QPushButton* button : terminal.currentWidget()->findChildren<QPushButton*>()) {
        for (const char* text : {"Filters", "Columns", "Export"}) {
            if (button->isVisible() && button->text().startsWith(QString::fromUtf8(text))) {
                controls.push_back(button);
                if (std::string_view(text) == "Export") export_button = button;
            }
        }
    }
    ASSERT_EQ(controls.size(), 3u) << "the History tab's Filters, Columns and Export";
    for (QPushButton* control : controls) {
        EXPECT_TRUE(wait_until([&] { return in_sight(*control); }))
            << control->text().toStdString() << " lies under a floating window";
    }
    screen_shot(QStringLiteral("history_controls_beside_the_panel"));
    // Export's menu runs its own event loop: it is closed from within it, once it shows.
    bool menu_shown = false;
    QTimer close_menu;
    close_menu.setInterval(20);
    QObject::connect(&close_menu, &QTimer::timeout, [&] {
        if (!menu_shown && QApplication::activePopupWidget() != nullptr) {
            menu_shown = true;
            xdotool({"key", "Escape"});
        }
    });
    close_menu.start();
    click(export_button->mapToGlobal(export_button->rect().center()));
    EXPECT_TRUE(wait_until([&] { return menu_shown && QApplication::activePopupWidget() == nullptr; }))
        << "Export's menu did not open";
    if (shots) qApp->setStyleSheet(QString());
}

// The challenge dashboard, where the window places it, leaves the
// workspace's readouts in sight as the layout changes under it: beside an RSI
// pane the pane's title and value and the chart's axes; with the terminal
// dragged up as far as it goes, the candles lower than the dashboard and the
// panel, those, and neither the dashboard nor the panel covers the
// terminal's tabs or the History tab's figures, search box and buttons. Once the trader
// drags it by its title bar, it stays where it was put when the layout
// changes again.
TEST_F(WorkspaceUnderWindowManager, TheDashboardTheWindowPlacesLeavesTheReadoutsInSight) {
    const bool shots = std::getenv("TAV_WORKSPACE_SHOTS") != nullptr;
    if (shots) qApp->setStyleSheet(app_style());
    ReplayWorkspaceWindow* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_with_rsi_pane({1280, 720}, window));
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const auto in_sight = [&](QPoint global) { return QApplication::topLevelAt(global) == window; };
    // The first letters of the RSI pane's title ("RSI (14) 50.00") at its top left.
    const auto rsi_title = [&]() -> std::optional<QPoint> {
        const std::vector<ovt_engine::IndicatorPaneRect>& panes = chart.indicator_pane_rects();
        if (panes.empty()) return std::nullopt;
        return chart.mapToGlobal(QPoint(static_cast<int>(panes.front().left) + 14,
                                        static_cast<int>(panes.front().top) + 12));
    };
    // The dashboard stands over the chart's plot, clear of its price and time axes.
    const auto over_the_plot = [&] {
        const QRect plot(chart.mapToGlobal(QPoint(chart.viewport_state.plot_left(), 0)),
                         QSize(chart.viewport_state.plot_width(), chart.viewport_state.workspace_height()));
        return plot.contains(dashboard->frameGeometry());
    };
    const auto beside_the_pane = [&] {
        const std::optional<QPoint> title = rsi_title();
        return title && in_sight(*title) && over_the_plot() && shown_above(*dashboard);
    };
    for (const QSize size : shots ? std::vector<QSize>{{1920, 1080}, {1280, 720}} : std::vector<QSize>{}) {
        window->setGeometry(QRect(QPoint(0, 0), size));
        EXPECT_TRUE(wait_until([&] { return window->size() == size && beside_the_pane(); }))
            << size.width() << " x " << size.height();
        screen_shot(QStringLiteral("dashboard_beside_the_rsi_pane_%1x%2").arg(size.width()).arg(size.height()));
    }
    EXPECT_TRUE(wait_until(beside_the_pane)) << "the dashboard lies over the RSI pane's title or off the plot";

    // The trader drags the splitter up until the chart is lower than the dashboard, then clicks History.
    auto* splitter = window->findChild<QSplitter*>(QStringLiteral("MainChartTerminalSplitter"));
    ASSERT_NE(splitter, nullptr);
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    const int target = chart.mapToGlobal(QPoint(0, 0)).y() + chart.minimumHeight() / 2;
    xdotool({"mousemove", "--sync", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        xdotool({"mousemove", "--sync", QString::number(grip.x()),
                 QString::number(grip.y() + (target - grip.y()) * step / 8)});
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_until([&] { return chart.height() == chart.minimumHeight(); }))
        << "the splitter did not move: the chart is " << chart.height() << " px high";
    ASSERT_LT(chart.viewport_state.plot_height(), CHALLENGE_DASHBOARD_SIZE.height())
        << "the candles are lower than the dashboard";
    QTabWidget& terminal = *window->terminal_panel();
    QTabBar& tabs = *terminal.tabBar();
    click(tabs.mapToGlobal(tabs.tabRect(1).center()));
    ASSERT_TRUE(wait_until([&] { return terminal.currentIndex() == 1; }));
    // The tabs, the History tab's figures, its search box, Filters, Columns
    // and Export: each at its middle and near its corners.
    std::vector<QRect> readouts;
    for (int tab = 0; tab < tabs.count(); ++tab) {
        readouts.emplace_back(tabs.mapToGlobal(tabs.tabRect(tab).topLeft()), tabs.tabRect(tab).size());
    }
    QWidget& history = *terminal.currentWidget();
    std::vector<const QWidget*> shown;
    for (const QLabel* figure : history.findChildren<QLabel*>(QStringLiteral("historyMetric"))) shown.push_back(figure);
    for (const QLineEdit* field : history.findChildren<QLineEdit*>()) shown.push_back(field);
    for (const QPushButton* button : history.findChildren<QPushButton*>()) shown.push_back(button);
    for (const QWidget* widget : shown) {
        if (widget->isVisible()) readouts.emplace_back(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    }
    ASSERT_GE(readouts.size(), 12u) << "the terminal's tabs and the History tab's figures and controls";
    const auto readout_in_sight = [&](const QRect& readout) {
        const QRect inner = readout.adjusted(3, 3, -3, -3);
        return in_sight(inner.center()) && in_sight(inner.topLeft()) && in_sight(inner.topRight()) &&
               in_sight(inner.bottomLeft()) && in_sight(inner.bottomRight());
    };
    EXPECT_TRUE(wait_until([&] {
        return beside_the_pane() && std::all_of(readouts.begin(), readouts.end(), readout_in_sight);
    })) << "the panel or the dashboard lies over the RSI pane's title, the terminal's tabs or the History tab's "
           "figures or controls";
    screen_shot(QStringLiteral("dashboard_beside_the_rsi_pane_over_a_low_chart"));

    // The trader drags the dashboard by its title bar; a new tab and a new size keep it there.
    const QRect frame = dashboard->frameGeometry();
    const QPoint bar(frame.center().x(), (frame.top() + dashboard->geometry().top()) / 2);
    const QPoint put_at = frame.topLeft() + QPoint(160, 40);
    xdotool({"mousemove", "--sync", QString::number(bar.x()), QString::number(bar.y()), "mousedown", "1"});
    for (int step = 1; step <= 8; ++step) {
        xdotool({"mousemove", "--sync", QString::number(bar.x() + 160 * step / 8), QString::number(bar.y() + 40 * step / 8)});
    }
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(wait_until([&] { return dashboard->pos() == put_at; }))
        << "the drag did not move the dashboard: it stands at " << dashboard->pos().x() << ", " << dashboard->pos().y();
    click(tabs.mapToGlobal(tabs.tabRect(0).center()));
    ASSERT_TRUE(wait_until([&] { return terminal.currentIndex() == 0; }));
    window->resize(1300, 740);
    ASSERT_TRUE(wait_until([&] { return window->size() == QSize(1300, 740); }));
    EXPECT_FALSE(wait_until([&] { return dashboard->pos() != put_at; }, 250))
        << "the window moved the dashboard the trader placed";
    if (shots) qApp->setStyleSheet(QString());
}

// New Replay hides the launcher and gives back its native window; closing the
// setup window as the window manager closes it (Alt+F4) brings the launcher
// back whole: in its place, on top and active.
TEST_F(WorkspaceUnderWindowManager, TheLauncherComesBackWholeWhenTheSetupWindowIsClosed) {
    StartupWindow& launcher = shell->create_startup_window();
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&launcher));
    const QPoint place = launcher.geometry().topLeft();
    QPushButton* new_replay = launcher.btn_new_simulation;
    click(new_replay->mapToGlobal(new_replay->rect().center()));
    ASSERT_TRUE(wait_until([&] {
        return shell->manager_window() != nullptr && shell->manager_window()->isActiveWindow();
    })) << "the setup window never took over";
    EXPECT_FALSE(launcher.isVisible());
    EXPECT_EQ(launcher.windowHandle(), nullptr) << "the hidden launcher keeps no native window";

    xdotool({"key", "--clearmodifiers", "alt+F4"});
    ASSERT_TRUE(wait_until([&] { return launcher.isVisible() && launcher.isActiveWindow(); }))
        << "the launcher never came back";
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    EXPECT_EQ(launcher.geometry().topLeft(), place);
    EXPECT_EQ(QApplication::topLevelAt(launcher.geometry().center()), &launcher);
    screen_shot(QStringLiteral("launcher-back"));
}

}  // namespace
}  // namespace tav::app
