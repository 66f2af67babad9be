// The terminal's journal table (texts, tag boxes, filters, edits and the
// deferred rebuild), its statistics dashboard and analytics, and the News tab
// (timing, currency, impact and text filters, display time, sort keys, the
// refresh key and the jump).
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "journal/StatisticsManager.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalJournalViews.hpp"
#include "journal/ui/TerminalNewsTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "journal/ui/TerminalPanelPort.hpp"
#include "support/EventLoopWait.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::journal {
namespace {

class MemoryBackend final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { values[key] = value; }
    void clear() override { values.clear(); }
    void sync() override {}
    std::map<QString, QVariant> values;
};

JournalEntry terminal_views_entry(const std::string& id, const std::string& direction, const std::string& setup,
                   const std::string& mistake) {
    JournalEntry made;
    made.trade_id = id;
    made.direction = direction;
    made.setup_tag = setup;
    made.mistake_tag = mistake;
    made.exit_time = "2024-03-01T14:05:33";
    made.profit_loss = 12.5;
    made.rr = 1.5;
    return made;
}

struct Edit {
    std::string trade_id, field, text;
    bool operator==(const Edit&) const = default;
};

struct ViewsFixture : ::testing::Test {
    std::shared_ptr<MemoryBackend> backend = std::make_shared<MemoryBackend>();
    tav::ui::ProductionUISettings settings{backend};
    std::vector<Edit> edits;
    std::vector<std::string> screenshots, reviews;
    std::vector<core::UtcTime> jumps;
    std::string zone = "UTC";

    std::unique_ptr<TerminalPanel> make(bool with_callbacks = true) {
        TerminalPanelOptions options;
        options.ui_settings = &settings;
        options.replay_timezone_provider = [this] { return zone; };
        if (with_callbacks) {
            options.journal_edit_callback = [this](const std::string& id, const std::string& field,
                                                   const std::string& text) { edits.push_back({id, field, text}); };
            options.screenshot_callback = [this](const std::string& id) { screenshots.push_back(id); };
            options.review_callback = [this](const std::string& id) { reviews.push_back(id); };
            options.news_jump_callback = [this](core::UtcTime at) { jumps.push_back(at); };
        }
        return std::make_unique<TerminalPanel>(nullptr, std::move(options));
    }
    static QString text(const QTableWidget& table, int row, int column) {
        const QTableWidgetItem* item = table.item(row, column);
        return item == nullptr ? QString("<none>") : item->text();
    }
    static QStringList choices(const QComboBox& combo) {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i) {
            out << combo.itemText(i);
        }
        return out;
    }
    static JournalTagCombo* tag_box(const TerminalPanel& panel, int row, int column) {
        return qobject_cast<JournalTagCombo*>(panel.journal_table()->cellWidget(row, column));
    }
};

// ---- journal table ---------------------------------------------------------------------

TEST_F(ViewsFixture, JournalRowsShowTheEntryTexts) {
    auto panel = make();
    JournalEntry first = terminal_views_entry("t1", "BUY", "Reversal", "");
    first.order_number = "1001";
    first.notes = "waited for the retest";
    first.screenshot_path = "shots/t1.png";
    JournalEntry second = terminal_views_entry("t2", "SELL", "", "FOMO");
    second.exit_time = "not a time at all, really";
    second.profit_loss = -3.25;
    second.rr = 0.333;
    panel->refresh({}, {}, {first, second}, core::Json::object());

    const QTableWidget& table = *panel->journal_table();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.columnCount(), 9);
    EXPECT_EQ(text(table, 0, 0), "1001");
    EXPECT_EQ(text(table, 1, 0), "Unassigned");
    EXPECT_EQ(text(table, 0, 1), "2024-03-01 14:05");
    EXPECT_EQ(text(table, 1, 1), "not a time at al");  // the first 16 raw characters
    EXPECT_EQ(text(table, 0, 2), "BUY");
    EXPECT_EQ(text(table, 0, 3), "12.50");
    EXPECT_EQ(text(table, 1, 3), "-3.25");
    EXPECT_EQ(text(table, 0, 4), "1.50");
    EXPECT_EQ(text(table, 1, 4), "0.33");
    EXPECT_EQ(text(table, 0, 7), "waited for the retest");
    EXPECT_EQ(text(table, 0, 8), "[camera]");

    const QTableWidgetItem* notes = table.item(0, 7);
    EXPECT_TRUE(notes->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(notes->data(TerminalPanel::ROW_ID_ROLE).toString(), "t1");
    EXPECT_EQ(notes->data(TerminalPanel::JOURNAL_FIELD_ROLE).toString(), "notes");
    EXPECT_EQ(notes->data(TerminalPanel::JOURNAL_SCREENSHOT_ROLE).toString(), "shots/t1.png");
    EXPECT_FALSE(table.item(0, 3)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(table.item(0, 3)->data(TerminalPanel::JOURNAL_FIELD_ROLE).toString(), "");

    // Tag boxes: the entry's tag current, an empty mistake as "None".
    EXPECT_EQ(tag_box(*panel, 0, 5)->currentText(), "Reversal");
    EXPECT_EQ(tag_box(*panel, 0, 6)->currentText(), "None");
    EXPECT_EQ(tag_box(*panel, 1, 5)->currentText(), "");
    EXPECT_EQ(tag_box(*panel, 0, 5)->count(), static_cast<int>(SETUP_OPTIONS.size()));

    // Without a screenshot the row offers the capture button.
    auto* capture = qobject_cast<QPushButton*>(table.cellWidget(1, 8));
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->text(), "Capture Screenshot");
    capture->click();
    EXPECT_EQ(screenshots, std::vector<std::string>{"t2"});
    EXPECT_FALSE(panel->journal_view()->isVisibleTo(panel.get()));

    // A refill reuses the cells' widgets for other entries: they speak for their new rows.
    JournalEntry third = terminal_views_entry("t3", "BUY", "", "Late Entry");
    panel->refresh({}, {}, {third, first}, core::Json::object());
    EXPECT_EQ(tag_box(*panel, 0, 6)->currentText(), "Late Entry");
    EXPECT_EQ(tag_box(*panel, 0, 6)->count(), static_cast<int>(MISTAKE_OPTIONS.size()));
    ASSERT_NE(qobject_cast<QPushButton*>(table.cellWidget(0, 8)), nullptr);
    EXPECT_EQ(table.cellWidget(1, 8), nullptr);
    EXPECT_EQ(text(table, 1, 8), "[camera]");
    qobject_cast<QPushButton*>(table.cellWidget(0, 8))->click();
    EXPECT_EQ(screenshots, (std::vector<std::string>{"t2", "t3"}));
    EXPECT_EQ(edits.size(), 0U);  // refilling a box is no edit
}

// A long journal: every row has its texts, but only the rows on screen (and a
// band around them) carry tag boxes and capture buttons; scrolling hands them
// to the rows that come into view, speaking for those rows' entries.
TEST_F(ViewsFixture, ALongJournalGivesItsWidgetsToTheRowsOnScreen) {
    auto panel = make();
    std::vector<JournalEntry> journal;
    constexpr int ROWS = 3000;
    for (int i = 0; i < ROWS; ++i) {
        journal.push_back(terminal_views_entry("t" + std::to_string(i), i % 2 == 0 ? "BUY" : "SELL",
                                               i % 3 == 0 ? "Reversal" : "", i % 5 == 0 ? "FOMO" : ""));
    }
    panel->resize(900, 600);
    panel->show();
    panel->journal_view()->setGeometry(0, 0, 900, 500);
    panel->journal_view()->show();
    panel->refresh({}, {}, journal, core::Json::object());
    QTableWidget& table = *panel->journal_table();
    ASSERT_EQ(table.rowCount(), ROWS);
    EXPECT_EQ(text(table, ROWS - 1, 2), "SELL");
    const auto widgets = [&] {
        int rows = 0;
        for (int row = 0; row < ROWS; ++row) rows += table.cellWidget(row, 5) != nullptr ? 1 : 0;
        return rows;
    };
    ASSERT_NE(tag_box(*panel, 0, 5), nullptr);
    EXPECT_LT(widgets(), 200);

    table.scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(tag_box(*panel, 0, 5), nullptr);
    EXPECT_LT(widgets(), 200);
    JournalTagCombo* last = tag_box(*panel, ROWS - 1, 6);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->currentText(), "None");
    EXPECT_EQ(tag_box(*panel, ROWS - 5, 6)->currentText(), "FOMO");
    EXPECT_EQ(tag_box(*panel, ROWS - 3, 5)->currentText(), "Reversal");
    auto* capture = qobject_cast<QPushButton*>(table.cellWidget(ROWS - 2, 8));
    ASSERT_NE(capture, nullptr);
    capture->click();
    EXPECT_EQ(screenshots, std::vector<std::string>{"t" + std::to_string(ROWS - 2)});
    last->setEditText("Hesitated");
    emit last->lineEdit()->returnPressed();
    EXPECT_EQ(edits, (std::vector<Edit>{{"t" + std::to_string(ROWS - 1), "mistake_tag", "Hesitated"}}));

    // A refill keeps the scrolled-to rows' widgets and writes their new entries.
    std::reverse(journal.begin(), journal.end());
    panel->refresh({}, {}, journal, core::Json::object());
    ASSERT_NE(tag_box(*panel, ROWS - 1, 5), nullptr);
    EXPECT_EQ(tag_box(*panel, ROWS - 1, 5)->currentText(), "Reversal");  // t0
    EXPECT_EQ(tag_box(*panel, ROWS - 1, 5)->property("journal_trade_id").toString(), "t0");
}

TEST_F(ViewsFixture, CustomTagsJoinTheListsAndFiltersHideWhatDoesNotMatch) {
    auto panel = make();
    panel->refresh({}, {},
                   {terminal_views_entry("a", "BUY", "Reversal", "Chased the move"), terminal_views_entry("b", "SELL", "", "None"),
                    terminal_views_entry("c", "BUY", "My Own Setup", "FOMO")},
                   core::Json::object());

    const QStringList mistakes = choices(*panel->mistake_filter());
    ASSERT_EQ(mistakes.size(), 12);
    EXPECT_EQ(mistakes.front(), "All");
    EXPECT_EQ(mistakes.back(), "Chased the move");
    EXPECT_EQ(choices(*panel->setup_filter()).back(), "My Own Setup");
    EXPECT_FALSE(choices(*panel->setup_filter()).contains(""));
    JournalTagCombo* box = tag_box(*panel, 0, 6);
    EXPECT_EQ(box->itemText(box->count() - 1), "Chased the move");
    EXPECT_EQ(box->currentText(), "Chased the move");

    // An empty setup tag is shown only under "All".
    panel->setup_filter()->setCurrentText("Reversal");
    ASSERT_EQ(panel->journal_table()->rowCount(), 1);
    EXPECT_EQ(panel->journal_table()->item(0, 0)->data(TerminalPanel::ROW_ID_ROLE).toString(), "a");
    panel->setup_filter()->setCurrentText("All");
    panel->direction_filter()->setCurrentText("BUY");
    EXPECT_EQ(panel->journal_table()->rowCount(), 2);
    panel->mistake_filter()->setCurrentText("None");
    EXPECT_EQ(panel->journal_table()->rowCount(), 0);
    panel->direction_filter()->setCurrentText("SELL");
    EXPECT_EQ(panel->journal_table()->rowCount(), 1);

    // A selection no longer offered falls back to "All"; one still offered stays.
    panel->setup_filter()->setCurrentText("My Own Setup");
    panel->refresh({}, {}, {terminal_views_entry("d", "SELL", "Reversal", "None")}, core::Json::object());
    EXPECT_EQ(panel->setup_filter()->currentText(), "All");
    EXPECT_EQ(panel->mistake_filter()->currentText(), "None");
    EXPECT_EQ(panel->journal_table()->rowCount(), 1);
}

TEST_F(ViewsFixture, OneTagPickGivesOneEditAndTheRebuildWaitsForTheListToClose) {
    std::unique_ptr<TerminalPanel> panel;
    std::vector<JournalEntry> journal{terminal_views_entry("t1", "BUY", "", "None")};
    // The workspace stores the edit and refreshes the whole panel at once.
    TerminalPanelOptions options;
    options.ui_settings = &settings;
    options.journal_edit_callback = [&](const std::string& id, const std::string& field, const std::string& value) {
        edits.push_back({id, field, value});
        journal[0].setup_tag = value;
        journal[0].notes = "after the edit";
        panel->refresh({}, {}, journal, core::Json::object());
    };
    panel = std::make_unique<TerminalPanel>(nullptr, std::move(options));
    panel->refresh({}, {}, journal, core::Json::object());

    JournalTagCombo* box = tag_box(*panel, 0, 5);
    ASSERT_NE(box, nullptr);
    box->showPopup();
    box->setCurrentIndex(box->findText("Breakout Retest"));
    emit box->textActivated(box->currentText());
    box->hidePopup();
    EXPECT_EQ(edits, (std::vector<Edit>{{"t1", "setup_tag", "Breakout Retest"}}));
    EXPECT_EQ(text(*panel->journal_table(), 0, 7), "");  // not rebuilt yet
    ASSERT_TRUE(test_support::wait_until([&] { return !panel->journal_editor_active(); }));
    EXPECT_EQ(text(*panel->journal_table(), 0, 7), "after the edit");
    ASSERT_NE(tag_box(*panel, 0, 5), nullptr);
    EXPECT_EQ(tag_box(*panel, 0, 5)->currentText(), "Breakout Retest");
    EXPECT_EQ(edits.size(), 1U);

    // Return in the box's text field reports the typed text.
    box = tag_box(*panel, 0, 6);
    box->setEditText("Hesitated");
    emit box->lineEdit()->returnPressed();
    ASSERT_EQ(edits.size(), 2U);
    EXPECT_EQ(edits[1], (Edit{"t1", "mistake_tag", "Hesitated"}));
}

TEST_F(ViewsFixture, NotesEditsAndDoubleClicksReachTheirCallbacksOnly) {
    auto panel = make();
    panel->refresh({}, {}, {terminal_views_entry("t1", "BUY", "", "None")}, core::Json::object());
    QTableWidget& table = *panel->journal_table();
    ASSERT_TRUE(edits.empty());  // the fill's own writes are no edits
    table.item(0, 7)->setText("moved stop too early");
    EXPECT_EQ(edits, (std::vector<Edit>{{"t1", "notes", "moved stop too early"}}));
    table.item(0, 2)->setText("SELL");  // no field name: not an edit
    EXPECT_EQ(edits.size(), 1U);

    panel->journal_cell_double_clicked(0, 3);
    EXPECT_TRUE(reviews.empty());
    panel->journal_cell_double_clicked(0, 7);
    EXPECT_EQ(reviews, std::vector<std::string>{"t1"});

    // Without callbacks the same actions are silent.
    auto silent = make(false);
    silent->refresh({}, {}, {terminal_views_entry("t1", "BUY", "", "None")}, core::Json::object());
    silent->journal_table()->item(0, 7)->setText("x");
    silent->journal_tag_changed("t1", "setup_tag", "Reversal");
    silent->journal_cell_double_clicked(0, 7);
    EXPECT_EQ(edits.size(), 1U);
    EXPECT_EQ(reviews.size(), 1U);
    EXPECT_FALSE(qobject_cast<QPushButton*>(silent->journal_table()->cellWidget(0, 8))->isEnabled());
}

// ---- statistics and analytics -------------------------------------------------------------

TEST_F(ViewsFixture, TheDashboardAndAnalyticsShowTheStatisticsMapping) {
    auto panel = make();
    TradingStatistics figures;
    figures.total_trades = 9;
    figures.winning_trades = 5;
    figures.win_rate = 55.5555;
    figures.net_profit = 1234.5;
    figures.profit_factor = 1.875;
    figures.largest_loss = -80;
    figures.setup_analytics = {{"Reversal", 3, 2, 1, 66.6667, 150.25, 1.255, 120, -20}};
    figures.mistake_analytics = {{"FOMO", 2, -95.5, -47.75, 0}};
    figures.equity_curve = {{0, 1000.0}, {1, 1100.0}, {2, 1050.0}};
    core::Json mapping = figures.to_json();
    mapping["trades_today"] = 2.9;
    mapping["todays_win_rate"] = 50;
    mapping["todays_average_rr"] = "n/a";
    panel->refresh({}, {}, {}, mapping);

    const std::map<std::string, QString> expected{
        {"total_trades", "9"},       {"winning_trades", "5"},     {"win_rate", "55.56%"},
        {"net_profit", "1,234.50"},  {"profit_factor", "1.88"},   {"largest_loss", "-80.00"},
        {"trades_today", "2"},       {"todays_win_rate", "50.00%"}, {"todays_average_rr", "n/a"},
        {"todays_net_profit", "0.00"}, {"max_consecutive_wins", "0"},
    };
    for (const auto& [key, shown] : expected) {
        ASSERT_NE(panel->stat_label(key), nullptr) << key;
        EXPECT_EQ(panel->stat_label(key)->text(), shown) << key;
    }
    const QTableWidget& setups = *panel->setup_analytics_table();
    ASSERT_EQ(setups.rowCount(), 1);
    QStringList row;
    for (int column = 0; column < setups.columnCount(); ++column) {
        row << text(setups, 0, column);
    }
    // The mean R 1.255 reads as every R does, its tie to the even digit (1.26R),
    // whatever binary value the double holds.
    EXPECT_EQ(row, (QStringList{"Reversal", "3", "2", "1", "66.67%", "150.25", "1.26", "120.00", "-20.00"}));
    EXPECT_EQ(setups.item(0, 0)->textAlignment(), Qt::AlignCenter);
    const QTableWidget& mistakes = *panel->mistake_analytics_table();
    ASSERT_EQ(mistakes.rowCount(), 1);
    EXPECT_EQ(text(mistakes, 0, 2), "-95.50");
    EXPECT_EQ(text(mistakes, 0, 3), "-47.75");
    EXPECT_EQ(text(mistakes, 0, 4), "0.00%");
    EXPECT_EQ(panel->equity_curve()->points().size(), 3U);
    EXPECT_EQ(panel->equity_curve()->points()[2], (std::pair<double, double>{2, 1050.0}));
    panel->equity_curve()->resize(240, 120);
    EXPECT_FALSE(panel->equity_curve()->grab().isNull());

    // A sparse mapping: missing keys read as 0, missing tables and curve stay empty.
    panel->refresh({}, {}, {}, core::Json{{"total_trades", 1}});
    EXPECT_EQ(panel->stat_label("profit_factor")->text(), "0.00");
    EXPECT_EQ(panel->stat_label("win_rate")->text(), "0.00%");
    EXPECT_EQ(panel->setup_analytics_table()->rowCount(), 0);
    EXPECT_EQ(panel->mistake_analytics_table()->rowCount(), 0);
    EXPECT_TRUE(panel->equity_curve()->points().empty());
    EXPECT_EQ(panel->stat_label("no_such_key"), nullptr);
}

TEST_F(ViewsFixture, ThePortBuildsTheMappingFromTheRecordsTheJournalAndTheSession) {
    auto panel = make();
    TerminalPanelPort port(*panel);
    std::vector<trading::TradeRecord> records(2);
    records[0].trade_id = "t2";
    records[0].exit_time = "2024-01-01T11:00:00+00:00";
    records[0].profit_loss = -30.0;
    records[1].trade_id = "t1";
    records[1].exit_time = "2024-01-01T10:00:00+00:00";
    records[1].profit_loss = 100.0;
    trading_ui::TerminalRefresh refresh;
    refresh.history = &records;
    refresh.journal_entries = [] {
        return std::vector<trading_ui::JournalEntryView>{
            {"t1", "BUY", 100.0, 2.0, "Reversal", "None", "", "", "", ""},
            {"t2", "SELL", -30.0, -1.0, "Reversal", "FOMO", "", "", "", ""}};
    };
    refresh.session_statistics = [] {
        trading_ui::SessionStatistics statistics;
        statistics.trades_today = 2;
        statistics.todays_win_rate = 50.0;
        return statistics;
    };
    refresh.read_history = [&records](const auto& reader) { reader(records); };
    port.refresh(refresh);

    EXPECT_EQ(panel->stat_label("total_trades")->text(), "2");
    EXPECT_EQ(panel->stat_label("net_profit")->text(), "70.00");
    EXPECT_EQ(panel->stat_label("trades_today")->text(), "2");
    EXPECT_EQ(panel->stat_label("todays_win_rate")->text(), "50.00%");
    ASSERT_EQ(panel->setup_analytics_table()->rowCount(), 1);
    EXPECT_EQ(text(*panel->setup_analytics_table(), 0, 0), "Reversal");
    EXPECT_EQ(panel->mistake_analytics_table()->rowCount(), 2);
    EXPECT_EQ(panel->journal_table()->rowCount(), 2);

    refresh.history = nullptr;  // no records: the session figures still show
    refresh.read_history = [](const auto& reader) { reader({}); };
    port.refresh(refresh);
    EXPECT_EQ(panel->stat_label("total_trades")->text(), "0");
    EXPECT_EQ(panel->stat_label("trades_today")->text(), "2");
}

// ---- News tab ---------------------------------------------------------------------------

core::Json news(const std::string& when, const std::string& currency, const std::string& impact,
                const std::string& title, const std::string& forecast = "") {
    TerminalNewsEvent event;
    event.timestamp_utc = terminal_as_utc(storage::TimeValue(when));
    event.currency = currency;
    event.impact = impact;
    event.title = title;
    event.forecast = forecast;
    return event.to_json();
}

QStringList column(const QTableWidget& table, int index) {
    QStringList out;
    for (int row = 0; row < table.rowCount(); ++row) {
        out << table.item(row, index)->text();
    }
    return out;
}

TEST_F(ViewsFixture, TheTimingFilterFollowsTheReplayTime) {
    auto panel = make();
    const std::vector<core::Json> events{news("2024-01-15T09:59:00Z", "USD", "HIGH", "Early"),
                                         news("2024-01-15T10:00:00Z", "USD", "HIGH", "Now"),
                                         news("2024-01-15T10:01:00Z", "USD", "HIGH", "Later")};
    panel->refresh_news(events, storage::TimeValue("2024-01-15T10:00:00Z"));
    panel->news_table()->sortItems(0);
    EXPECT_EQ(column(*panel->news_table(), 3), (QStringList{"Now", "Later"}));
    panel->news_previous_check()->setChecked(true);
    EXPECT_EQ(column(*panel->news_table(), 3), (QStringList{"Early", "Now", "Later"}));
    panel->news_current_check()->setChecked(false);
    panel->news_upcoming_check()->setChecked(false);
    EXPECT_EQ(column(*panel->news_table(), 3), (QStringList{"Early"}));

    // Without a replay time every event passes.
    panel->refresh_news(events, nullptr);
    EXPECT_EQ(panel->news_table()->rowCount(), 3);
}

TEST_F(ViewsFixture, NewsTimesShowInTheReplayZoneAndSortByTheInstant) {
    zone = "America/New_York";
    auto panel = make();
    panel->refresh_news({news("2024-01-15T13:30:00Z", "USD", "HIGH", "Retail Sales"),
                         news("2024-01-15T03:00:00Z", "EUR", "LOW", "Auction", "2.45|2.8")},
                        nullptr);
    QTableWidget& table = *panel->news_table();
    // Listed oldest first until the user sorts otherwise, the day and time shown whole.
    EXPECT_EQ(column(table, 0), (QStringList{"Sun 14 Jan 22:00", "Mon 15 Jan 08:30"}));  // the UTC order
    EXPECT_GE(table.columnWidth(0), table.fontMetrics().horizontalAdvance("Mon 15 Jan 08:30"));
    table.sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(column(table, 0), (QStringList{"Mon 15 Jan 08:30", "Sun 14 Jan 22:00"}));
    table.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch) << "event names get the room";
    EXPECT_EQ(column(table, 3), (QStringList{"Auction", "Retail Sales"}));
    // An auction's yield and bid-to-cover stand apart and are named on hover.
    EXPECT_EQ(column(table, 4), (QStringList{"2.45 | 2.8", ""}));
    EXPECT_EQ(table.item(0, 4)->toolTip(), "Average yield 2.45 | Bid-to-cover 2.8");
    EXPECT_EQ(table.item(1, 4)->toolTip(), "");
    EXPECT_EQ(table.item(1, 0)->data(Qt::UserRole).toString().left(19), "2024-01-15T13:30:00");
    EXPECT_EQ(table.item(1, 3)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_FALSE(table.item(1, 3)->flags() & Qt::ItemIsEditable);

    // A display-time conversion given with the refresh wins; its day and HH:MM show.
    panel->refresh_news({news("2024-01-15T13:30:00Z", "USD", "HIGH", "Retail Sales")}, nullptr,
                        [](const core::Json&) { return std::string("2024-01-15 14:30:00+01:00"); });
    EXPECT_EQ(column(table, 0), (QStringList{"Mon 15 Jan 14:30"}));

    // The jump goes to the row's UTC instant.
    panel->news_cell_double_clicked(0, 2);
    ASSERT_EQ(jumps.size(), 1U);
    EXPECT_EQ(jumps[0], *terminal_as_utc(storage::TimeValue("2024-01-15T13:30:00Z")));
    table.item(0, 2)->setData(Qt::UserRole, QString());
    panel->news_cell_double_clicked(0, 2);
    EXPECT_EQ(jumps.size(), 1U);
}

TEST_F(ViewsFixture, CurrencyImpactAndSearchFiltersAndTheForgottenKey) {
    auto panel = make();
    const std::vector<core::Json> events{news("2024-01-15T10:00:00Z", "USD", "HIGH", "Nonfarm Payrolls", "180K"),
                                         news("2024-01-15T11:00:00Z", "EUR", "MEDIUM", "ZEW Sentiment"),
                                         news("2024-01-15T12:00:00Z", "GBP", "NON_ECONOMIC", "Bank Holiday")};
    EXPECT_EQ(panel->news_currency_filter()->accessibleName(), "News currency filter");
    EXPECT_EQ(panel->news_impact_filter()->accessibleName(), "News impact filter");
    EXPECT_EQ(panel->news_search_input()->accessibleName(), "Search economic news");
    EXPECT_EQ(panel->news_search_input()->placeholderText(), "Search");
    panel->refresh_news(events, nullptr, {}, "k1");
    EXPECT_EQ(choices(*panel->news_currency_filter()), (QStringList{"All", "EUR", "GBP", "USD"}));
    EXPECT_EQ(choices(*panel->news_impact_filter()),
              (QStringList{"All", "HIGH", "MEDIUM", "LOW", "HOLIDAY", "NON_ECONOMIC", "UNKNOWN"}));

    panel->news_currency_filter()->setCurrentText("EUR");
    EXPECT_EQ(panel->news_table()->rowCount(), 1);
    EXPECT_FALSE(panel->news_refresh_key());  // a filter change forgets the key
    panel->news_currency_filter()->setCurrentText("All");
    panel->news_impact_filter()->setCurrentText("NON_ECONOMIC");
    EXPECT_EQ(column(*panel->news_table(), 2), (QStringList{"NON_ECONOMIC"}));
    panel->news_impact_filter()->setCurrentText("All");
    panel->news_search_input()->setText("  180k ");  // matches the forecast, case and blanks aside
    EXPECT_EQ(column(*panel->news_table(), 3), (QStringList{"Nonfarm Payrolls"}));
    panel->news_search_input()->setText("usd high");  // the joined texts
    EXPECT_EQ(panel->news_table()->rowCount(), 1);
    panel->news_search_input()->clear();

    // The same key after a filter change fills again; a selection still offered stays.
    panel->news_currency_filter()->setCurrentText("GBP");
    panel->refresh_news({events[0], events[2]}, nullptr, {}, "k1");
    EXPECT_EQ(panel->news_events().size(), 2U);
    EXPECT_EQ(panel->news_currency_filter()->currentText(), "GBP");
    EXPECT_EQ(panel->news_table()->rowCount(), 1);
    panel->refresh_news({}, nullptr, {}, "k1");  // unchanged key: skipped
    EXPECT_EQ(panel->news_table()->rowCount(), 1);
    panel->refresh_news({events[1]}, nullptr, {}, "k2");
    EXPECT_EQ(panel->news_currency_filter()->currentText(), "All");
    EXPECT_EQ(panel->filtered_news_events().size(), 1U);
}

TEST(TerminalNewsEvent, MappingsAndClockTexts) {
    TerminalNewsEvent event;
    event.timestamp_utc = terminal_as_utc(storage::TimeValue("2024-01-15T13:30:00Z"));
    event.currency = "USD";
    event.impact = "HIGH";
    event.title = "CPI";
    event.actual = "3.1%";
    const TerminalNewsEvent back = TerminalNewsEvent::from_json(event.to_json());
    EXPECT_EQ(back.timestamp_utc, event.timestamp_utc);
    EXPECT_EQ(back.title, "CPI");
    EXPECT_EQ(back.actual, "3.1%");
    // Anything else reads as an empty event rather than failing the fill.
    for (const core::Json& odd : {core::Json(), core::Json(5), core::Json{{"timestamp_utc", "soon"}, {"title", 7}}}) {
        const TerminalNewsEvent read = TerminalNewsEvent::from_json(odd);
        EXPECT_FALSE(read.timestamp_utc);
        EXPECT_EQ(read.title, "");
    }
    for (const auto& [shown, clock] : std::vector<std::pair<std::string, std::string>>{
             {"2024-01-15 08:30:00-05:00", "Mon 15 Jan 08:30"}, {"2026-12-05 23:59", "Sat 5 Dec 23:59"},
             {"2024-02-30 08:30", "08:30"}, {"08:30", "08:30"}, {"T9:5", "T9:5"}, {"", ""}}) {
        EXPECT_EQ(news_time_text(shown), clock) << shown;
    }
    struct FigureCase {
        const char* value;
        const char* shown;
        const char* tooltip;
    };
    const std::vector<FigureCase> figures{
        {"4.62|2.5", "4.62 | 2.5", "Average yield 4.62 | Bid-to-cover 2.5"},
        {" 2.45 | 2.8 ", "2.45 | 2.8", "Average yield 2.45 | Bid-to-cover 2.8"},
        {"0.3%", "0.3%", ""},
        {"1|2|3", "1 | 2 | 3", ""},
        {"2.45|", "2.45|", ""},
        {"", "", ""}};
    for (const FigureCase& figure : figures) {
        EXPECT_EQ(news_value_text(figure.value), figure.shown) << figure.value;
        EXPECT_EQ(news_value_tooltip(figure.value), figure.tooltip) << figure.value;
    }
}

}  // namespace
}  // namespace tav::journal
