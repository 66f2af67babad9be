// The windows as a trader sees them, offscreen with the application's style
// sheet: every text of the launcher, the setup wizard's detail panels and the
// workspace's terminal fits the widget that shows it at the window sizes the
// program opens with and on a 1280 x 720 screen; the calendar pop-up's weekday
// header is legible; the setup outline marks the current step; the History
// sort arrow points the way the column sorts; the trading panel keeps its
// layout through the first step; and an open position shows its current price
// in a row the terminal has room for.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QTableView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fmt/format.h>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/TavrelloApplication.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/ReplayMarketCard.hpp"
#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "setup/ui/TradingModePage.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "support/CandleFile.hpp"
#include "support/EventLoopWait.hpp"
#include "support/TextFit.hpp"
#include "trading_ui/DraftOrderCard.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

//! Two days of one-minute EURUSD candles, a gentle saw-tooth around 1.08.
void write_two_day_csv(const fs::path& path) {
    std::vector<storage::CandleFileRow> rows;
    const sys_days first{year{2024} / 3 / 4};
    for (int i = 0; i < 2 * 1440; ++i) {
        const auto time = first + minutes{i};
        const auto day = floor<days>(time);
        const year_month_day date{day};
        const hh_mm_ss clock{time - day};
        const double open = 1.0800 + 0.0001 * ((i * 7) % 41);
        storage::CandleFileRow row;
        row.time = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:00", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               clock.hours().count(), clock.minutes().count());
        row.open = fmt::format("{:.5f}", open);
        row.high = fmt::format("{:.5f}", open + 0.0003);
        row.low = fmt::format("{:.5f}", open - 0.0003);
        row.close = fmt::format("{:.5f}", open + 0.00005);
        row.volume = "12";
        rows.push_back(std::move(row));
    }
    tav::test_support::write_candle_file(path, rows);
}

class LookAndLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const storage::UserDataManager workspace(layout(), std::nullopt, no_environment);
        write_two_day_csv(workspace.get_candle_directory() / "EURUSD_2024-03-04_2024-03-05_M1.csv");
        StartupOptions startup;
        startup.shell.layout = layout();
        startup.shell.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        startup.shell.environment = no_environment;
        startup.shell.warning_presenter = [this](const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        startup.shell.message_presenter = [this](QWidget*, const QString&, const QString& title, const QString& text) {
            messages.push_back(title.toStdString() + ": " + text.toStdString());
        };
        application = std::make_unique<TavrelloApplication>(std::move(startup));
        int argc = 0;
        application->start(argc, nullptr);
        ASSERT_TRUE(test_support::wait_until([&] { return application->launcher_shown(); }));
    }

    storage::ApplicationLayout layout() const {
        return storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
    }
    static std::optional<std::string> no_environment(const std::string&) { return std::nullopt; }
    ShellState& shell() const { return application->shell(); }

    //! New Replay, the dataset loaded, H1 from 4 March: the workspace.
    ReplayWorkspaceWindow* start_replay() {
        shell().startup_window->btn_new_simulation->click();
        setup_ui::SimulationSetupWindow* setup = shell().manager_window();
        const int index = setup->library_dataset_combo->findText("EURUSD", Qt::MatchContains);
        setup->library_dataset_combo->setCurrentIndex(index);
        setup->btn_load_library_data->click();
        setup->timeframe_combo->setCurrentText("H1");
        setup->start_date_edit->setDate(QDate(2024, 3, 4));
        setup->btn_start_simulation->click();
        return shell().workspace_window;
    }

    QTemporaryDir dir;
    std::vector<std::string> messages;
    std::unique_ptr<TavrelloApplication> application;
};

TEST_F(LookAndLayout, LauncherTextsFitAtItsOwnSizeAndOnASmallScreen) {
    StartupWindow& launcher = *shell().startup_window;
    for (const QSize size : {QSize(1440, 900), QSize(1280, 720), QSize(1024, 640)}) {
        launcher.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(tav::test_support::clipped_texts(launcher).join("\n").toStdString(), "") << size.width() << "x" << size.height();
    }
}

TEST_F(LookAndLayout, TheHistoricalDataManagerShowsEveryTabAndColumnWholeOnASmallScreen) {
    StartupWindow& launcher = *shell().startup_window;
    QStringList problems;
    bool inspected = false;
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* window = qobject_cast<providers::ui::MarketDataManagerDialog*>(QApplication::activeModalWidget());
        if (window == nullptr || inspected) return;
        inspected = true;
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
            // The test's screen is smaller than the ones measured here: the
            // window may be as large as such a screen lets it.
            window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            window->resize(size);
            QApplication::processEvents();
            // Every tab in sight, none behind scroll arrows, each title whole.
            QTabBar* bar = window->tabs->tabBar();
            // The titles are painted bold at 12 px, as the style sheet has them.
            QFont painted = bar->font();
            painted.setPixelSize(12);
            painted.setWeight(QFont::Bold);
            const QFontMetrics metrics(painted);
            for (int index = 0; index < bar->count(); ++index) {
                const QRect tab = bar->tabRect(index);
                const int needed = metrics.horizontalAdvance(bar->tabText(index));
                if (tab.right() > bar->width() || tab.width() < needed) {
                    problems << bar->tabText(index) + at +
                                    QStringLiteral(" (tab %1..%2 of %3, text %4)")
                                        .arg(tab.left()).arg(tab.right()).arg(bar->width()).arg(needed);
                }
            }
            // The browser's headings and its dates whole.
            for (const QString& cut : tav::test_support::clipped_texts(*window->symbol_table)) {
                problems << cut + at;
            }
            const int coverage = window->symbol_table->horizontalHeader()->sectionSize(6);
            if (coverage < static_cast<const QAbstractItemView*>(window->symbol_table)->sizeHintForColumn(6)) {
                problems << QStringLiteral("Coverage column %1 px").arg(coverage) + at;
            }
        }
        // A verified dataset's row in the Verification tab, its headings whole.
        for (const auto& entry : window->library().manager_datasets) {
            if (entry.symbol_id == "EURUSD") (void)window->manager().verify_dataset(entry.dataset_id);
        }
        window->tabs->setCurrentWidget(window->verification_table->parentWidget());
        window->update_verification_table();
        for (const QSize size : {QSize(1920, 1080), QSize(1280, 720)}) {
            window->resize(size);
            QApplication::processEvents();
            if (window->verification_table->rowCount() == 0) problems << QStringLiteral("no verification row");
            for (const QString& cut : tav::test_support::clipped_texts(*window->verification_table)) {
                problems << cut + QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
            }
        }
        window->close();
    });
    hand.start();
    launcher.btn_historical_data->click();
    hand.stop();
    ASSERT_TRUE(inspected);
    EXPECT_EQ(problems.join("\n").toStdString(), "");
}

TEST_F(LookAndLayout, SetupDetailsFitAndTheCalendarHeaderIsLegible) {
    shell().startup_window->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell().manager_window();
    ASSERT_NE(setup, nullptr);
    setup->resize(1280, 720);
    QApplication::processEvents();
    setup_ui::ReplaySetupWizard& wizard = *setup->wizard();

    // Forex, then the symbol step and the dataset step, each with its details panel.
    const auto cards = wizard.findChildren<setup_ui::ReplayMarketCard*>();
    ASSERT_FALSE(cards.empty());
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    wizard.go_next();
    QApplication::processEvents();
    auto* symbols = dynamic_cast<setup_ui::SymbolPage*>(wizard.symbol_page());
    ASSERT_NE(symbols, nullptr);
    ASSERT_TRUE(symbols->details_panel()->isVisible());
    EXPECT_EQ(tav::test_support::clipped_texts(*symbols->details_panel()).join("\n").toStdString(), "");
    wizard.go_next();
    QApplication::processEvents();
    auto* datasets = dynamic_cast<setup_ui::DatasetPage*>(wizard.dataset_page());
    ASSERT_NE(datasets, nullptr);
    ASSERT_TRUE(datasets->details_panel()->isVisible());
    EXPECT_EQ(tav::test_support::clipped_texts(*datasets->details_panel()).join("\n").toStdString(), "");

    // The weekday header of the start date's calendar: its text on its own background.
    QCalendarWidget* calendar = setup->start_date_edit->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->ensurePolished();
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    view->ensurePolished();
    const QModelIndex weekday = view->model()->index(0, 1);
    const QColor text = view->model()->data(weekday, Qt::ForegroundRole).value<QBrush>().color();
    const QColor background = view->model()->data(weekday, Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_GT(std::abs(text.lightness() - background.lightness()), 100)
        << text.name().toStdString() << " on " << background.name().toStdString();
}

// Every step of the setup wizard shows its whole page inside the window on a
// 1280 x 720 screen (the window maximised, and at the size it opens with there)
// and at the smallest size the window allows: the step strip, the settings
// cards and their texts are neither cut at the right nor pushed beyond a
// sideways scroll the pages never offer.
TEST_F(LookAndLayout, EveryWizardStepFitsTheWindowsWidth) {
    shell().startup_window->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell().manager_window();
    ASSERT_NE(setup, nullptr);
    setup_ui::ReplaySetupWizard& wizard = *setup->wizard();
    const auto cards = wizard.findChildren<setup_ui::ReplayMarketCard*>();
    ASSERT_FALSE(cards.empty());
    for (const QSize size : {QSize(1280, 720), QSize(1126, 633), QSize(1024, 620)}) {
        setup->resize(size);
        QApplication::processEvents();
        wizard.reset_to_first_step();
        QTest::mouseClick(cards.front(), Qt::LeftButton);
        for (int step = 0; step < 7; ++step) {
            if (step == 2) {
                auto* datasets = dynamic_cast<setup_ui::DatasetPage*>(wizard.dataset_page());
                ASSERT_NE(datasets, nullptr);
                datasets->list()->setCurrentRow(0);
            }
            if (step == 4) {
                auto* modes = dynamic_cast<setup_ui::TradingModePage*>(wizard.trading_mode_page());
                ASSERT_NE(modes, nullptr);
                modes->select_mode("Training Mode");
            }
            QApplication::processEvents();
            ASSERT_EQ(wizard.current_step(), step) << wizard.last_blocking_message().toStdString();
            QWidget* page = wizard.page(step);
            auto* area = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
            ASSERT_NE(area, nullptr);
            const std::string where = fmt::format("step {} at {}x{}", step + 1, size.width(), size.height());
            EXPECT_LE(page->width(), area->viewport()->width()) << where;
            EXPECT_EQ(tav::test_support::clipped_texts(*page).join("\n").toStdString(), "") << where;
            // The outline shows the current step's title bright and every other step's dimmed.
            for (int row = 0; row < 7; ++row) {
                auto* title = wizard.outline_row(row)->findChild<QLabel*>("WizardOutlineStepTitle");
                ASSERT_NE(title, nullptr);
                EXPECT_EQ(title->palette().color(title->foregroundRole()) == QColor(0xF4, 0xF8, 0xFF), row == step)
                    << where << ", outline row " << row + 1;
            }
            if (step < 6) {
                wizard.go_next();
            }
        }
    }
}

//! The bands of text rows in a widget's picture: runs of pixel rows holding a
//! pixel that stands out from the row's background.
int text_line_bands(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    int bands = 0;
    bool inside = false;
    for (int y = 0; y < image.height(); ++y) {
        const int background = QColor(image.pixel(0, y)).lightness();
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            ink = std::abs(QColor(image.pixel(x, y)).lightness() - background) > 60;
        }
        if (ink && !inside) ++bands;
        inside = ink;
    }
    return bands;
}

// The trading mode's summary shows its advantages and limitations one below
// the other, not run together on one line.
TEST_F(LookAndLayout, TheModeSummaryShowsEachAdvantageOnALineOfItsOwn) {
    shell().startup_window->btn_new_simulation->click();
    setup_ui::SimulationSetupWindow* setup = shell().manager_window();
    ASSERT_NE(setup, nullptr);
    setup->resize(1280, 720);
    setup_ui::ReplaySetupWizard& wizard = *setup->wizard();
    const auto cards = wizard.findChildren<setup_ui::ReplayMarketCard*>();
    ASSERT_FALSE(cards.empty());
    QTest::mouseClick(cards.front(), Qt::LeftButton);
    for (int step = 0; step < 4; ++step) {
        if (step == 2) dynamic_cast<setup_ui::DatasetPage*>(wizard.dataset_page())->list()->setCurrentRow(0);
        QApplication::processEvents();
        wizard.go_next();
    }
    auto* modes = dynamic_cast<setup_ui::TradingModePage*>(wizard.trading_mode_page());
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(wizard.current_step(), 4) << wizard.last_blocking_message().toStdString();
    modes->select_mode("Realistic Mode");
    QApplication::processEvents();
    QLabel* advantages = nullptr;
    for (QLabel* label : modes->findChildren<QLabel*>()) {
        if (label->text().startsWith("- Closer to live execution")) advantages = label;
    }
    ASSERT_NE(advantages, nullptr);
    ASSERT_EQ(advantages->text().count('\n'), 1);
    EXPECT_EQ(text_line_bands(*advantages), 2) << advantages->text().toStdString();
}

// The trading panel opens showing the instrument's figures and sizes, so the
// first replay step changes none of its rows: nothing in it moves.
TEST_F(LookAndLayout, TheTradingPanelKeepsItsLayoutThroughTheFirstStep) {
    ReplayWorkspaceWindow* window = start_replay();
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    ASSERT_TRUE(test_support::wait_until([&] { return panel.isVisible() && panel.next_button()->isEnabled(); }));
    // Where the figures, BUY and Next sit, and the texts of the sized fields.
    const auto look = [&] {
        const auto where = [](const QWidget* widget) {
            const QRect box = widget->geometry();
            return fmt::format("{},{} {}x{}", box.x(), box.y(), box.width(), box.height());
        };
        return std::vector<std::string>{where(panel.metric_block()), where(panel.buy_button()),
                                        where(panel.next_button()), panel.lot_size_input()->text().toStdString(),
                                        panel.balance_input()->text().toStdString()};
    };
    const std::vector<std::string> opened = look();
    EXPECT_GT(panel.metric_block()->height(), 22) << "the instrument's figures are shown";
    EXPECT_EQ(tav::test_support::clipped_texts(panel).join("\n").toStdString(), "") << "every label whole";
    panel.next_button()->click();
    ShellReplayRuntime& runtime = *shell().replay_runtime;
    ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_shell->navigation().active(); }));
    QApplication::processEvents();
    EXPECT_EQ(look(), opened);
}

TEST_F(LookAndLayout, AnOpenPositionShowsItsPriceAndTheTerminalFitsItsTexts) {
    ReplayWorkspaceWindow* window = start_replay();
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    ShellReplayRuntime& runtime = *shell().replay_runtime;
    auto* trading_panel = dynamic_cast<WorkspaceTradingPanel*>(window->control_panel_widget());
    ASSERT_NE(trading_panel, nullptr);
    trading_ui::FloatingControlPanel& panel = trading_panel->panel();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test_support::wait_until([&] { return panel.next_button()->isEnabled(); }));
        panel.next_button()->click();
        ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_shell->navigation().active(); }));
    }
    ShellTradingWorkspace& trading = *runtime.trading();
    panel.buy_button()->click();
    auto* card = dynamic_cast<trading_ui::DraftOrderCard*>(trading.services().draft_order_card());
    ASSERT_NE(card, nullptr);
    card->confirm_button()->click();
    ASSERT_EQ(trading.workspace().position_manager().open_positions_view().size(), 1U);

    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    QTableWidget& positions = *terminal->panel().trade_table();
    ASSERT_EQ(positions.rowCount(), 1);
    // The terminal reopens on the tab last shown; the trader clicks Positions.
    QTabWidget& tabs = *terminal->panel().tabs();
    for (int index = 0; index < tabs.count(); ++index) {
        if (tabs.widget(index)->isAncestorOf(&positions)) {
            QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(index).center());
        }
    }
    ASSERT_TRUE(positions.isVisible());
    const double last = window->chart()->model.candles().back().close;
    ASSERT_NE(positions.item(0, 5), nullptr);
    EXPECT_EQ(positions.item(0, 5)->text(), QString::fromStdString(fmt::format("{:.5f}", last)));

    // 1248 x 688 is the size the window takes on a 1280 x 720 screen.
    for (const QSize size : {QSize(1920, 1080), QSize(1280, 720), QSize(1248, 688)}) {
        window->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(tav::test_support::clipped_texts(positions).join("\n").toStdString(), "") << size.width();
        // The terminal keeps room for the position's row under its account lines and header.
        const QRect row = positions.visualRect(positions.model()->index(0, 0));
        EXPECT_TRUE(positions.viewport()->rect().contains(row))
            << size.width() << ": row at " << row.y() << "+" << row.height() << " in a view "
            << positions.viewport()->height() << " high";
    }
}

// A column of the History table sorted ascending shows its sort arrow pointing
// up, sorted descending pointing down: the arrow's tip row is the narrow end of
// the chevron painted at the right of the header section, in the chevron's colour.
TEST_F(LookAndLayout, TheHistorySortArrowPointsTheWayTheColumnSorts) {
    ReplayWorkspaceWindow* window = start_replay();
    ASSERT_NE(window, nullptr) << (messages.empty() ? std::string() : messages.front());
    auto* terminal = dynamic_cast<TerminalPanelWorkspaceTerminal*>(window->terminal_panel());
    ASSERT_NE(terminal, nullptr);
    QTabWidget& tabs = *terminal->panel().tabs();
    auto* history = tabs.findChild<QTableView*>("history_table");
    ASSERT_NE(history, nullptr);
    for (int index = 0; index < tabs.count(); ++index) {
        if (tabs.widget(index)->isAncestorOf(history)) {
            tabs.setCurrentIndex(index);
        }
    }
    window->resize(1280, 720);
    QApplication::processEvents();
    ASSERT_TRUE(history->isVisible());
    QHeaderView& header = *history->horizontalHeader();
    const QColor chevron(0xC9, 0xD6, 0xE8);
    for (const auto& [order, name] :
         {std::pair{Qt::AscendingOrder, "ascending"}, std::pair{Qt::DescendingOrder, "descending"}}) {
        history->sortByColumn(0, order);
        QApplication::processEvents();
        const QImage image = header.grab().toImage();
        const int right = header.sectionViewportPosition(0) + header.sectionSize(0) - 1;
        std::vector<QPoint> arrow;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = right - 24; x <= right; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - chevron.red()) + std::abs(pixel.green() - chevron.green()) +
                        std::abs(pixel.blue() - chevron.blue()) < 90) {
                    arrow.push_back({x, y});
                }
            }
        }
        ASSERT_GE(arrow.size(), 6U) << name;
        int top = image.height();
        int bottom = 0;
        double centre = 0;
        for (const QPoint& point : arrow) {
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
            centre += point.x();
        }
        centre /= static_cast<double>(arrow.size());
        // The mean distance from the centre line of the first and last rows.
        const auto spread = [&](int row) {
            double sum = 0;
            int count = 0;
            for (const QPoint& point : arrow) {
                if (point.y() == row) {
                    sum += std::abs(point.x() - centre);
                    ++count;
                }
            }
            return sum / count;
        };
        const bool points_up = spread(top) < spread(bottom);
        EXPECT_EQ(points_up, order == Qt::AscendingOrder) << name << ": rows " << top << ".." << bottom;
    }
}

}  // namespace
}  // namespace tav::app
