// The workspace's news in a started simulation: the load of news.doza, the
// News tab, the trading panel's line, the chart markers, the toast and the
// News tab's jump, all reached through the shell as a user reaches them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/ShellReplayRuntime.hpp"
#include "app/ShellState.hpp"
#include "app/TerminalPanelWorkspaceTerminal.hpp"
#include "app/WorkspaceNews.hpp"
#include "app/WorkspaceTradingPanel.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "news/DOZAWriter.hpp"
#include "news/FixtureNewsNormalizer.hpp"
#include "news/WorkspaceNewsRules.hpp"
#include "storage/DataManager.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

core::UtcTime utc(int hour, int minute = 0) {
    return core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 3 / 4}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

news::NormalizedNewsEvent scheduled(const std::string& currency, const std::string& impact, const std::string& title,
                                    const std::string& hh_mm, const std::string& date = "2024-03-04") {
    const core::Json raw = {{"provider_key", "fixture"}, {"title", title},
                            {"currency", currency},      {"country", currency.substr(0, 2)},
                            {"impact", impact},          {"time_status", "scheduled"},
                            {"local_date", date},         {"local_time", hh_mm},
                            {"source_timezone", "UTC"},   {"forecast", "0.3%"}};
    news::ProviderNormalizationContext context;
    context.provider_key = "fixture";
    context.generated_utc = utc(0);
    return news::FixtureNewsNormalizer().normalize(raw, context);
}

class WorkspaceNewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ShellOptions options;
        options.layout = storage::ApplicationLayout::from_project_root(fs::path(dir.path().toStdString()));
        options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        options.warning_presenter = [](const QString&, const QString&) {};
        options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
        shell = std::make_unique<ShellState>(std::move(options));
        shell->initialize_user_data_at_startup();
        core::CandleSeries series;
        for (int i = 0; i < 2 * 1440; ++i) {
            const double open = 1.1 + 0.0001 * (i % 50);
            series.append(utc(0) + std::chrono::minutes{i}, open, open + 0.0003, open - 0.0002, open + 0.0001, 10.0);
        }
        shell->data_manager->set_dataframe(std::move(series), "EURUSD");
    }

    [[nodiscard]] fs::path news_folder() const { return shell->user_data_manager->get_news_directory(); }

    void install_news() {
        const std::vector<news::NormalizedNewsEvent> events = {
            scheduled("USD", "High", "CPI", "02:30"),
            scheduled("JPY", "High", "BoJ Rate", "02:40"),
            scheduled("EUR", "Medium", "PMI", "02:50"),
            scheduled("USD", "High", "Unemployment Claims", "02:50"),
        };
        news::DOZAWriter().write(events, news_folder());
    }

    static setup::SimulationConfig config(bool news_on) {
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "H1";
        config.start_datetime = utc(2);
        config.mode = "Training Mode";
        config.account_currency = "USD";
        config.news_enabled = news_on;
        return config;
    }

    [[nodiscard]] ReplayWorkspaceWindow& window() const { return *shell->workspace_window; }
    [[nodiscard]] journal::TerminalPanel& terminal() const {
        return dynamic_cast<TerminalPanelWorkspaceTerminal&>(*window().terminal_panel()).panel();
    }
    [[nodiscard]] QLabel& news_line() const {
        return *dynamic_cast<WorkspaceTradingPanel&>(*window().control_panel_widget()).panel().news_notice();
    }
    void next_candle() {
        ShellReplayRuntime& runtime = *shell->replay_runtime;
        runtime.replay_shell->next_candle();
        ASSERT_TRUE(test_support::wait_until([&] { return !runtime.replay_shell->navigation().active(); }));
    }

    QTemporaryDir dir;
    std::unique_ptr<ShellState> shell;
};

TEST_F(WorkspaceNewsTest, NewsOffLoadsNothingAndShowsNothing) {
    install_news();
    ASSERT_TRUE(shell->start_simulation(config(false)));
    WorkspaceNews& news = *shell->news;
    EXPECT_EQ(news.engine().database().size(), 0u);
    EXPECT_TRUE(terminal().news_events().empty());
    EXPECT_EQ(terminal().news_refresh_key(), std::optional<std::string>("disabled|" + std::to_string(news.engine().version())));
    EXPECT_EQ(news_line().text(), QString("No High Impact News"));
    EXPECT_TRUE(window().chart()->news_markers().empty());
    next_candle();
    EXPECT_EQ(news.news_notification_label(), nullptr);
    EXPECT_TRUE(news.notification_manager().history().empty());
}

TEST_F(WorkspaceNewsTest, AMissingOrDamagedDatabaseLeavesNoEventsAndSaysWhy) {
    ASSERT_TRUE(shell->start_simulation(config(true)));
    WorkspaceNews& news = *shell->news;
    EXPECT_EQ(news.engine().database().size(), 0u);
    // The start's own message is lost (no window yet); a reload with the window open shows it.
    fs::remove_all(news_folder());
    news.load_configured_news_events(true);
    EXPECT_TRUE(fs::is_directory(news_folder()));
    EXPECT_EQ(window().statusBar()->currentMessage(), QString("News database not installed."));

    install_news();
    news.load_configured_news_events(true);
    EXPECT_EQ(news.engine().database().size(), 4u);
    EXPECT_EQ(window().statusBar()->currentMessage(), QString("Loaded 4 news events from DOZA."));

    {
        std::ofstream damaged(news_folder() / "news.doza", std::ios::binary | std::ios::trunc);
        damaged << "not a news database";
    }
    news.load_configured_news_events(true);
    EXPECT_EQ(news.engine().database().size(), 0u);
    EXPECT_TRUE(window().statusBar()->currentMessage().startsWith("DOZA news load failed: "))
        << window().statusBar()->currentMessage().toStdString();

    // A folder or a pipe by the database's name is a damaged installation, never "not installed";
    // the pipe is not opened (it would block the window).
    fs::remove(news_folder() / "news.doza");
    fs::create_directory(news_folder() / "news.doza");
    news.load_configured_news_events(true);
    EXPECT_EQ(window().statusBar()->currentMessage().toStdString(),
              "DOZA news load failed: Unable to read DOZA database: " + std::string(std::strerror(EISDIR)));
    fs::remove(news_folder() / "news.doza");
    ASSERT_EQ(::mkfifo((news_folder() / "news.doza").c_str(), 0600), 0);
    news.load_configured_news_events(true);
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QString("DOZA news load failed: Unable to read DOZA database: not a regular file"));

    // A news folder that cannot be made is a load failure, not a failed start.
    fs::remove_all(news_folder());
    std::ofstream(news_folder().string()) << "a file where the folder goes";
    news.load_configured_news_events(true);
    EXPECT_TRUE(window().statusBar()->currentMessage().startsWith("DOZA news load failed: "));
    EXPECT_TRUE(shell->start_simulation(config(true)));
}

TEST_F(WorkspaceNewsTest, TheTabThePanelLineTheMarkersAndTheReleaseAlert) {
    install_news();
    ASSERT_TRUE(shell->start_simulation(config(true)));
    WorkspaceNews& news = *shell->news;
    ASSERT_EQ(news.engine().database().size(), 4u);

    // The symbol's currencies only: the yen event is left out everywhere.
    ASSERT_EQ(terminal().news_events().size(), 3u);
    EXPECT_EQ(terminal().news_events()[0]["title"], "CPI");
    EXPECT_EQ(terminal().news_current_time_utc(), std::optional<core::UtcTime>(utc(2)));
    EXPECT_EQ(news_line().text(), QString("USD CPI (HIGH) 02:30, in 30m"));
    EXPECT_EQ(news_line().textFormat(), Qt::PlainText);
    // The chart marks what lies among its revealed bars: nothing after 02:00 yet.
    EXPECT_TRUE(window().chart()->news_markers().empty());
    const std::optional<std::string> key = terminal().news_refresh_key();

    // The replay passes the three events at 03:00: three releases share the toast, high first.
    next_candle();
    ASSERT_EQ(news.notification_manager().history().size(), 3u);
    QLabel* toast = news.news_notification_label();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->objectName(), QString("NewsNotificationToast"));
    EXPECT_EQ(toast->parentWidget(), &window());
    EXPECT_EQ(toast->textFormat(), Qt::PlainText);
    EXPECT_TRUE(toast->isVisible());
    const QStringList lines = toast->text().split('\n');
    ASSERT_EQ(lines.size(), 3) << toast->text().toStdString();
    EXPECT_TRUE(lines[0].startsWith("USD CPI released | Impact: HIGH | Scheduled: 2024-03-04 02:30 (UTC)"));
    EXPECT_TRUE(lines[1].startsWith("USD Unemployment Claims released | Impact: HIGH | Scheduled: 2024-03-04 02:50"));
    EXPECT_TRUE(lines[2].startsWith("EUR PMI released | Impact: MEDIUM | Scheduled: 2024-03-04 02:50 (UTC)"));
    EXPECT_EQ(window().statusBar()->currentMessage(), lines.join(QStringLiteral("  \u2022  ")));
    EXPECT_TRUE(news_line().property("newsAlert").toBool());
    EXPECT_NE(terminal().news_refresh_key(), key);  // the cursor passed two events: the tab was rebuilt
    EXPECT_EQ(news_line().text(), QString("No High Impact News"));

    // Both events now lie before the 03:00 bar, the first bar at or after them.
    const ovt_engine::NewsMarkerList& markers = window().chart()->news_markers();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].title, "CPI");
    EXPECT_EQ(markers[0].impact, "HIGH");
    EXPECT_EQ(markers[0].source, "DOZA");
    EXPECT_DOUBLE_EQ(markers[0].logical_index, 3.0);
    EXPECT_FALSE(markers[0].active);
    // The medium and the high event of one minute are both marked, the stronger first.
    EXPECT_EQ(markers[1].title, "Unemployment Claims");
    EXPECT_EQ(markers[2].title, "PMI");

    // Bottom Right in the window's coordinates.
    const news::NewsToastPlace place =
        news::news_toast_place("Bottom Right", window().width(), window().height(), toast->width(), toast->height());
    EXPECT_EQ(toast->pos(), QPoint(place.x, place.y));
}

// A jump back from a release to an earlier event, by a double click on its row of the
// News tab: the toast no longer tells of releases that now lie ahead.
TEST_F(WorkspaceNewsTest, AJumpBackLeavesNoToastOfReleasesStillAhead) {
    install_news();
    ASSERT_TRUE(shell->start_simulation(config(true)));
    window().show();
    next_candle();
    QLabel* toast = shell->news->news_notification_label();
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(toast->isVisible());
    ASSERT_TRUE(toast->text().contains("PMI released")) << toast->text().toStdString();

    QTableWidget* table = terminal().news_table();
    ASSERT_NE(table, nullptr);
    // The News tab, clicked on its tab bar.
    QTabWidget* tabs = nullptr;
    int news_tab = -1;
    for (QTabWidget* candidate : window().findChildren<QTabWidget*>()) {
        if (const int index = candidate->indexOf(table->parentWidget()); index >= 0) {
            tabs = candidate;
            news_tab = index;
        }
    }
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(news_tab).center());
    ASSERT_EQ(tabs->currentIndex(), news_tab);
    QApplication::processEvents();
    // The events passed are listed once Previous is ticked.
    QCheckBox* previous = nullptr;
    for (QCheckBox* check : table->parentWidget()->findChildren<QCheckBox*>()) {
        if (check->text() == "Previous") previous = check;
    }
    ASSERT_NE(previous, nullptr);
    QTest::mouseClick(previous, Qt::LeftButton, Qt::NoModifier, QPoint(4, previous->height() / 2));
    ASSERT_TRUE(test_support::wait_until([&] { return table->rowCount() >= 3; }));
    int cpi = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 3) != nullptr && table->item(row, 3)->text() == "CPI") cpi = row;
    }
    ASSERT_GE(cpi, 0);
    const QRect cell = table->visualItemRect(table->item(cpi, 3));
    // Two clicks on the row, the second a double click, as a hand gives them.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(test_support::wait_until(
        [&] { return window().statusBar()->currentMessage() == QString("Replay moved to news event"); }));
    ASSERT_EQ(shell->replay_runtime->candle_step->source_cursor_bar(), 151U) << "the 02:30 minute is the last revealed";
    QApplication::processEvents();
    if (toast->isVisible()) {
        EXPECT_FALSE(toast->text().contains("PMI released")) << toast->text().toStdString();
        EXPECT_FALSE(toast->text().contains("Unemployment Claims released")) << toast->text().toStdString();
    }
    EXPECT_FALSE(news_line().property("newsAlert").toBool()) << "no alert holds at 02:30 any more";
}

TEST_F(WorkspaceNewsTest, AnEarlierNotificationsTimerNeverHidesALaterOne) {
    ASSERT_TRUE(shell->start_simulation(config(true)));
    WorkspaceNews& news = *shell->news;
    setup::SimulationConfig quick = config(true);
    quick.news_notification_duration_seconds = 1;
    news.configure_news_notifications(quick);
    const news::NewsEvent cpi(utc(2, 30), "USD", news::NewsImpact::HIGH, "CPI");
    // Equal texts: only the serial tells them apart.
    news.display_news_notification({1, news::NewsNotificationKind::COUNTDOWN, cpi, utc(2), "USD CPI soon", 60});
    QElapsedTimer since_first;
    since_first.start();
    QLabel* toast = news.news_notification_label();
    ASSERT_NE(toast, nullptr);
    QTest::qWait(600);
    news.display_news_notification({2, news::NewsNotificationKind::COUNTDOWN, cpi, utc(2), "USD CPI soon", 60});
    QElapsedTimer since_second;
    since_second.start();
    // The first timer runs out a second after the first toast; the second one's
    // a second after it. A machine too slow to look in between tells nothing.
    (void)test_support::wait_until([&] { return since_first.elapsed() > 1100; });
    if (since_second.elapsed() < 950) {
        EXPECT_TRUE(toast->isVisible());
    }
    ASSERT_TRUE(test_support::wait_until([&] { return !toast->isVisible(); }));

    // The window may go while a timer runs; the timer goes with the label.
    news.display_news_notification({3, news::NewsNotificationKind::COUNTDOWN, cpi, utc(2), "USD CPI soon", 60});
    ASSERT_TRUE(shell->start_simulation(config(true)));
    QTest::qWait(1100);
    EXPECT_EQ(news.news_notification_label(), nullptr);
}

TEST_F(WorkspaceNewsTest, AJumpToFridayToastsOnlyWhatHoldsThere) {
    core::CandleSeries week;
    for (int i = 0; i < 5 * 1440; ++i) {
        const double open = 1.1 + 0.0001 * (i % 50);
        week.append(utc(0) + std::chrono::minutes{i}, open, open + 0.0003, open - 0.0002, open + 0.0001, 10.0);
    }
    shell->data_manager->set_dataframe(std::move(week), "EURUSD");
    // Four high-impact releases a day from Monday to Thursday, and Friday's own.
    std::vector<news::NormalizedNewsEvent> events;
    for (const char* date : {"2024-03-04", "2024-03-05", "2024-03-06", "2024-03-07"}) {
        for (const char* time : {"08:30", "10:00", "13:30", "15:00"}) {
            events.push_back(scheduled("USD", "High", std::string("Indicator ") + time, time, date));
        }
    }
    events.push_back(scheduled("EUR", "Medium", "PMI", "13:20", "2024-03-08"));
    events.push_back(scheduled("USD", "High", "Non-Farm Payrolls", "13:30", "2024-03-08"));
    events.push_back(scheduled("USD", "High", "Unemployment Rate", "13:30", "2024-03-08"));
    news::DOZAWriter().write(events, news_folder());
    setup::SimulationConfig m5 = config(true);
    m5.timeframe = "M5";
    ASSERT_TRUE(shell->start_simulation(m5));
    WorkspaceNews& news = *shell->news;

    // Friday's PMI row, double-clicked: the replay passes four days of releases on the way.
    shell->news->jump_replay_to_news_timestamp(utc(4 * 24 + 13, 20));
    ASSERT_EQ(news.current_news_replay_time_utc(), std::optional<core::UtcTime>(utc(4 * 24 + 13, 20)));
    EXPECT_GE(news.notification_manager().history().size(), 16U);
    QLabel* toast = news.news_notification_label();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    // What holds at 13:20: the two events ahead, each at its nearest threshold, and the
    // release of this bar; none of the week's earlier releases, no stale threshold.
    const QStringList expected = {
        "USD Non-Farm Payrolls (HIGH) in 10 minutes",
        "USD Unemployment Rate (HIGH) in 10 minutes",
        "EUR PMI released | Impact: MEDIUM | Scheduled: 2024-03-08 13:20 (UTC) | Forecast: 0.3%",
    };
    EXPECT_EQ(toast->text().split('\n'), expected) << toast->text().toStdString();

    // A change of zone re-renders the same three lines.
    news.refresh_active_news_notification_display();
    EXPECT_EQ(toast->text().split('\n'), expected);
}

TEST_F(WorkspaceNewsTest, AToastOfShortLinesKeepsEachLineWhole) {
    core::CandleSeries day;
    for (int i = 0; i < 1440; ++i) {
        const double open = 1.1 + 0.0001 * (i % 50);
        day.append(utc(0) + std::chrono::minutes{i}, open, open + 0.0003, open - 0.0002, open + 0.0001, 10.0);
    }
    shell->data_manager->set_dataframe(std::move(day), "EURUSD");
    const std::vector<news::NormalizedNewsEvent> events = {scheduled("USD", "Medium", "Housing Starts", "13:30"),
                                                           scheduled("USD", "Medium", "Building Permits", "13:30")};
    news::DOZAWriter().write(events, news_folder());
    setup::SimulationConfig m5 = config(true);
    m5.timeframe = "M5";
    ASSERT_TRUE(shell->start_simulation(m5));
    window().resize(1600, 900);
    QApplication::processEvents();

    shell->news->jump_replay_to_news_timestamp(utc(13, 20));
    QLabel* toast = shell->news->news_notification_label();
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(toast->isVisible());
    const QStringList lines = toast->text().split('\n');
    ASSERT_EQ(lines, QStringList({"USD Building Permits (MEDIUM) in 10 minutes",
                                  "USD Housing Starts (MEDIUM) in 10 minutes"}));
    // Room for the longest line on one line, and no more height than the two lines take.
    const QFontMetrics metrics = toast->fontMetrics();
    for (const QString& line : lines) {
        EXPECT_GE(toast->contentsRect().width(), metrics.horizontalAdvance(line)) << line.toStdString();
    }
    EXPECT_LT(toast->contentsRect().height(), 3 * metrics.lineSpacing());
    EXPECT_LE(toast->width(), news::news_toast_max_width(window().width()));
}

TEST_F(WorkspaceNewsTest, AJumpInCandleReplayMakesTheEventsBarTheCurrentBarBothWays) {
    install_news();
    ASSERT_TRUE(shell->start_simulation(config(true)));
    ShellReplayRuntime& runtime = *shell->replay_runtime;
    const auto current_bar_time = [&] {
        return runtime.replay_manager->current_timestamp(runtime.candle_context->active_df->candles());
    };
    ASSERT_EQ(runtime.candle_step->source_cursor_bar(), 121U) << "the 02:00 minute is the first revealed";
    struct Jump {
        core::UtcTime event;
        std::size_t cursor;  // the event's minute is the last one revealed
        core::UtcTime bar;   // the H1 bar holding it is the current bar
    };
    for (const Jump& jump : {Jump{utc(4, 30), 271, utc(4)}, Jump{utc(2, 50), 171, utc(2)}, Jump{utc(1, 5), 66, utc(1)}}) {
        shell->news->jump_replay_to_news_timestamp(jump.event);
        EXPECT_EQ(window().statusBar()->currentMessage(), QString("Replay moved to news event"));
        EXPECT_EQ(runtime.candle_step->source_cursor_bar(), jump.cursor);
        EXPECT_EQ(current_bar_time(), std::optional<core::UtcTime>(jump.bar));
        const ovt_engine::Camera& camera = window().chart()->camera;
        const double last = static_cast<double>(runtime.candle_context->active_df->candles().size() - 1);
        EXPECT_LE(camera.visible_start, last);
        EXPECT_GE(camera.visible_end, last);
    }
    // Going forward passed the 02:30 and 02:50 releases: they were announced.
    EXPECT_FALSE(shell->news->notification_manager().history().empty());
    // The next step continues from the event.
    next_candle();
    EXPECT_EQ(current_bar_time(), std::optional<core::UtcTime>(utc(2)));
}

}  // namespace
}  // namespace tav::app
