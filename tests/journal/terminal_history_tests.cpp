// The terminal's History tab (filters, cells, columns, details, menus and
// exports), its account summary line and its performance area.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include <chrono>
#include <functional>
#include <tuple>
#include <limits>
#include <map>

#include "journal/ui/AccountMetricDetailsDialog.hpp"
#include "support/TradingSessionScript.hpp"
#include "journal/ui/TerminalAccountSummary.hpp"
#include "journal/ui/TerminalHistoryFilter.hpp"
#include "journal/ui/TerminalHistoryTab.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "journal/ui/TerminalPerformanceView.hpp"
#include "trading_ui/UniversalHistoryDetailsDialog.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace tav::journal {
namespace {

using trading::UniversalHistoryProjection;
using namespace std::chrono;

class MapBackend final : public tav::ui::SettingsBackend {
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

core::UtcTime terminal_history_at(int month_day, int hour, int minute = 0) {
    return core::UtcTime(sys_days(year(2024) / March / day(static_cast<unsigned>(month_day))) + hours(hour) +
                         minutes(minute));
}

UniversalHistoryProjection row(const std::string& id, const std::string& symbol, std::optional<std::string> net,
                               std::optional<core::UtcTime> event = std::nullopt) {
    UniversalHistoryProjection r;
    r.record_id = id;
    r.record_type = std::string(trading::HISTORY_RECORD_POSITION_CLOSE);
    r.trade_id = "T" + id;
    r.symbol = symbol;
    r.market = "Forex";
    r.side = "buy";
    r.status = "CLOSED";
    r.order_number = "10" + id;
    r.account_currency = "USD";
    r.price_precision = 5;
    if (net) {
        r.net_pl = core::Decimal(*net);
        r.gross_pl = core::Decimal(*net);
    }
    r.event_at = event;
    r.closed_at = event;
    if (event) {
        r.opened_at = *event - hours(1);
    }
    return r;
}

std::vector<std::string> ids_of(const std::vector<const UniversalHistoryProjection*>& rows) {
    std::vector<std::string> out;
    for (const auto* r : rows) {
        out.push_back(r->record_id);
    }
    return out;
}

TEST(TerminalHistoryRules, CellTexts) {
    const std::vector<std::pair<std::string, std::string>> reasons = {
        {"stop-loss", "SL"},         {"take profit", "TP"},   {"", "Unavailable"},     {" unknown ", "Unavailable"},
        {"MANUAL_CLOSE", "Manual"},  {"end of replay", "End of Replay"}, {"MARGIN_CALL", "Margin Call"},
        {"stop_out", "Stop Out"},
    };
    for (const auto& [raw, text] : reasons) {
        EXPECT_EQ(history_close_reason_text(raw), text) << raw;
    }
    EXPECT_EQ(history_duration_cell_text(terminal_history_at(4, 10), terminal_history_at(4, 9)), "00:00:00");  // negative span
    EXPECT_EQ(history_duration_cell_text(terminal_history_at(4, 0), terminal_history_at(5, 1, 2) + milliseconds(999)), "25:02:00");
    EXPECT_EQ(history_duration_cell_text(std::nullopt, terminal_history_at(4, 0)), "—");
    EXPECT_EQ(history_record_type_text("partial_close"), "Partial Close");

    UniversalHistoryProjection r = row("1", "EURUSD", "1");
    r.trade_id = "0123456789abcdef-0123456789abcdef";
    EXPECT_EQ(history_visible_position_id(r), "");
    r.parent_trade_id = " P-7 ";
    EXPECT_EQ(history_visible_position_id(r), "P-7");
    EXPECT_EQ(history_filter_button_text(0, false), "Filters ▼");
    EXPECT_EQ(history_filter_button_text(2, true), "Filters (2) ▲");
    EXPECT_EQ(history_filter_button_accessible_name(2, false), "Show advanced history filters; 2 active");
}

TEST(TerminalHistoryRules, PeriodsUseTheLatestEventNotTheClock) {
    const std::vector<UniversalHistoryProjection> rows = {
        row("sun", "EURUSD", "1", terminal_history_at(3, 23, 59)), row("mon", "EURUSD", "1", terminal_history_at(4, 0)),
        row("thu", "EURUSD", "1", terminal_history_at(7, 15)),     row("none", "EURUSD", "1"),
        row("feb", "EURUSD", "1", terminal_history_at(1, 0) - minutes(1))};
    TerminalHistoryFilter filter;
    filter.period = "Today";
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{"thu"}));
    filter.period = "This Week";
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{"mon", "thu"}));
    filter.period = "This Month";
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{"sun", "mon", "thu"}));
    filter.period = "Current Replay Session";
    EXPECT_EQ(filter_terminal_history(rows, filter, {}).size(), rows.size());
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {"Tmon"})), (std::vector<std::string>{"mon"}));

    // Without any event time: Today keeps nothing, the week keeps everything.
    const std::vector<UniversalHistoryProjection> timeless = {row("a", "EURUSD", "1")};
    filter.period = "Today";
    EXPECT_TRUE(filter_terminal_history(timeless, filter, {}).empty());
    filter.period = "This Week";
    EXPECT_EQ(filter_terminal_history(timeless, filter, {}).size(), 1U);
}

TEST(TerminalHistoryRules, SymbolIsExactSearchIsASubstring) {
    std::vector<UniversalHistoryProjection> rows = {row("1", "EURUSD", "5"), row("2", "GBPUSD", "-5"),
                                                    row("3", "USDJPY", "0")};
    rows[1].trade_id = "9f8e7d6c5b4a39281706f5e4d3c2b1a0";
    TerminalHistoryFilter filter;
    filter.period = "All";
    filter.symbol = " eurusd ";
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{"1"}));
    filter.symbol = "EUR";
    EXPECT_TRUE(filter_terminal_history(rows, filter, {}).empty());
    filter.symbol.clear();
    filter.search = "EUR";
    EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{"1"}));
    filter.search = "7d6c5b4a";  // part of an internal id is never a position id
    EXPECT_TRUE(filter_terminal_history(rows, filter, {}).empty());
    filter.search.clear();
    for (const auto& [result, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Winners", "1"}, {"Losers", "2"}, {"Breakeven", "3"}}) {
        filter.result = result;
        EXPECT_EQ(ids_of(filter_terminal_history(rows, filter, {})), (std::vector<std::string>{expected})) << result;
    }
    filter.result = "All";
    filter.side = "BUY";
    filter.records = "Completed";
    filter.search = "usd";
    EXPECT_EQ(history_active_filter_count(filter), 2U);  // the search is not counted
}

struct HistoryFixture : ::testing::Test {
    std::shared_ptr<MapBackend> backend = std::make_shared<MapBackend>();
    tav::ui::ProductionUISettings settings{backend};
    std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> exports;
    std::unique_ptr<TerminalPanel> panel;

    void SetUp() override {
        TerminalPanelOptions options;
        options.ui_settings = &settings;
        options.report_export_callback = [this](const std::string& kind, const std::string& scope,
                                                const std::vector<std::string>& ids) {
            exports.emplace_back(kind, scope, ids);
        };
        panel = std::make_unique<TerminalPanel>(nullptr, std::move(options));
    }
    template <class W>
    W* child(const char* name) const {
        W* widget = panel->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTableView& table() const { return *child<QTableView>("history_table"); }
    int table_rows() const { return table().model()->rowCount(); }
    QVariant cell_data(int r, int c, int role) const { return table().model()->index(r, c).data(role); }
    QString cell(int r, int c) const { return cell_data(r, c, Qt::DisplayRole).toString(); }
    void refresh(const std::vector<UniversalHistoryProjection>& rows, const std::vector<std::string>& session = {}) {
        panel->refresh({}, rows, {}, core::Json::object(), std::nullopt, {}, std::nullopt, session);
    }
    void choose(const char* menu_text) {
        panel->set_menu_runner([menu_text](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions()) {
                if (action->text() == menu_text) {
                    return action;
                }
            }
            return nullptr;
        });
    }
    static std::vector<UniversalHistoryProjection> ten_rows() {
        std::vector<UniversalHistoryProjection> rows;
        for (int i = 0; i < 10; ++i) {
            rows.push_back(row(std::to_string(i), i < 3 ? "EURUSD" : "GBPUSD", i % 2 == 0 ? "10" : "-4", terminal_history_at(4, i)));
        }
        rows[1].record_type = std::string(trading::HISTORY_RECORD_PARTIAL_CLOSE);
        rows.push_back(rows[0]);  // a duplicate record id is shown once
        return rows;
    }
};

TEST_F(HistoryFixture, FiltersCountsButtonAndMetricBar) {
    EXPECT_EQ(panel->history_tab().count_label()->text(), "0 records");
    refresh(ten_rows());
    EXPECT_EQ(table_rows(), 10);
    EXPECT_EQ(panel->history_tab().count_label()->text(), "10 of 10 records");

    child<QLineEdit>("history_symbol_filter")->setText("eurusd");
    EXPECT_EQ(panel->history_tab().count_label()->text(), "3 of 10 records");
    // Rows 0 and 2 complete trades, row 1 a partial close.
    EXPECT_EQ(panel->history_tab().metric_labels()[0]->text(), "Total Trades\n2");
    EXPECT_EQ(panel->history_tab().metric_labels()[1]->text(), "Win Rate\n100.00%");
    EXPECT_EQ(panel->history_tab().metric_labels()[4]->text(), "Avg Hold\n01:00:00");
    ASSERT_TRUE(panel->performance_summary());
    EXPECT_EQ(panel->performance_summary()->closed_trade_count, 2U);

    QPushButton* button = panel->history_tab().filters_button();
    EXPECT_EQ(button->text(), "Filters (1) ▼");
    child<QComboBox>("history_direction_filter")->setCurrentText("BUY");
    child<QComboBox>("history_type_filter")->setCurrentText("Completed");
    child<QLineEdit>("history_symbol_filter")->clear();
    child<QLineEdit>("history_search_filter")->setText("gbp");
    EXPECT_EQ(button->text(), "Filters (2) ▼");
    panel->history_tab().toggle_advanced_filters();
    EXPECT_EQ(button->text(), "Filters (2) ▲");
    EXPECT_EQ(button->accessibleName(), "Hide advanced history filters; 2 active");

    const auto filters = panel->history_filters();
    ASSERT_EQ(filters.size(), 9U);
    EXPECT_EQ(filters[0], (std::pair<std::string, std::string>{"history_type", "Completed"}));
    EXPECT_EQ(filters[3], (std::pair<std::string, std::string>{"direction", "BUY"}));
    EXPECT_EQ(filters[8], (std::pair<std::string, std::string>{"search", "gbp"}));

    // Clear with no session ids sets the period to "All" and keeps the panel open.
    panel->clear_history_filters();
    EXPECT_EQ(child<QComboBox>("history_date_range_filter")->currentText(), "All");
    EXPECT_EQ(button->text(), "Filters ▲");
    EXPECT_FALSE(panel->history_tab().advanced_panel()->isHidden());
    EXPECT_EQ(panel->history_tab().count_label()->text(), "10 of 10 records");
}

TEST_F(HistoryFixture, OptionListsFollowTheHistoryAndKeepTheirSelection) {
    std::vector<UniversalHistoryProjection> rows = ten_rows();
    rows[3].close_reason = "stop-loss";
    rows[4].close_reason = "TP";
    refresh(rows);
    QComboBox* close = child<QComboBox>("history_close_reason_filter");
    QStringList items;
    for (int i = 0; i < close->count(); ++i) {
        items << close->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"All", "SL", "TP", "Unavailable"}));
    close->setCurrentText("SL");
    EXPECT_EQ(table_rows(), 1);
    refresh(rows);
    EXPECT_EQ(close->currentText(), "SL");
    rows[3].close_reason.clear();
    refresh(rows);
    EXPECT_EQ(close->currentText(), "All");
}

TEST_F(HistoryFixture, CellRules) {
    UniversalHistoryProjection r = row("1", "EURUSD", "1234.5", terminal_history_at(4, 10));
    r.side = "sell";
    r.entry_price = core::Decimal("1.0850025");
    r.r_multiple = core::Decimal("1.5");
    r.close_reason = "stop-loss";
    r.taxes = core::Decimal("1.25");
    r.fees = core::Decimal("0.75");
    r.quantity_precision = 2;
    r.original_quantity = core::Decimal("0.5");
    r.opened_at = terminal_history_at(4, 11);  // after the close
    refresh({r});
    EXPECT_EQ(cell(0, 4), "SELL");
    EXPECT_EQ(cell_data(0, 4, Qt::ForegroundRole).value<QColor>(), QColor(HISTORY_SELL));
    EXPECT_EQ(cell(0, 5), "0.50");
    EXPECT_EQ(cell(0, 6), "1.08500");
    EXPECT_EQ(cell(0, 7), "Unavailable");
    EXPECT_EQ(cell(0, 10), "+USD 1,234.50");
    EXPECT_EQ(cell_data(0, 10, Qt::ForegroundRole).value<QColor>(), QColor(HISTORY_POSITIVE));
    EXPECT_EQ(cell(0, 11), "1.50R");
    EXPECT_EQ(cell(0, 12), "00:00:00");
    EXPECT_EQ(cell(0, 13), "SL");
    EXPECT_EQ(cell(0, 15), "101");
    EXPECT_EQ(cell(0, 21), "USD 2.00");  // the sum of the components present
    EXPECT_EQ(cell(0, 23), "Position Close");
    EXPECT_TRUE(cell_data(0, 0, Qt::ToolTipRole).toString().startsWith("Order: 101\nOpen: 2024-03-04 11:00"));
}

TEST_F(HistoryFixture, MoneyAndUnavailableCellsAreShownWholeUntilTheUserSizesAColumn) {
    QTableView& t = table();
    QFont font = t.font();
    font.setPixelSize(13);  // the program's own style
    t.setFont(font);
    refresh({row("1", "EURUSD", "-180000", terminal_history_at(4, 10)), row("2", "EURUSD", "101.43", terminal_history_at(4, 11))});
    const auto fits = [&](int column) {
        for (int r = 0; r < table_rows(); ++r) {
            const QString text = cell(r, column);
            if (t.columnWidth(column) < t.fontMetrics().horizontalAdvance(text) + 6) return text.toStdString();
        }
        return std::string("whole");
    };
    EXPECT_EQ((QStringList{cell(0, 10), cell(1, 10)}), (QStringList{"+USD 101.43", "USD -180,000.00"}));
    EXPECT_EQ(cell(0, 11), "Unavailable");
    for (const int column : {7, 10, 11, 13}) {
        EXPECT_EQ(fits(column), "whole") << HISTORY_COLUMNS[static_cast<std::size_t>(column)].title;
    }
    // A width the user chose stays.
    t.setColumnWidth(10, 60);
    refresh({row("1", "EURUSD", "-180000", terminal_history_at(4, 10))});
    EXPECT_EQ(t.columnWidth(10), 60);
}

// The widths the program widened are saved with the layout; in the next run
// the restored columns still widen for a wider amount ("USD -1,000,000.00",
// not "USD -1,000…"), while a column the user made narrower than its default
// keeps the user's width.
TEST_F(HistoryFixture, RestoredColumnsStillWidenForWiderAmounts) {
    QFont font = table().font();
    font.setPixelSize(13);  // the program's own style
    QTableView& t = table();
    t.setFont(font);
    refresh({row("1", "EURUSD", "-18000", terminal_history_at(4, 10))});
    const int widened = t.columnWidth(10);
    ASSERT_GT(widened, HISTORY_COLUMNS[10].width);
    backend->values.clear();
    t.setColumnWidth(13, 40);  // the user narrows Close Reason; the layout is saved a moment later
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->values.count("tables/professional_history_v1") > 0; }));

    TerminalPanelOptions options;
    options.ui_settings = &settings;
    TerminalPanel again(nullptr, std::move(options));
    QTableView& restored = *again.findChild<QTableView*>("history_table");
    restored.setFont(font);
    ASSERT_EQ(restored.columnWidth(10), widened);
    ASSERT_EQ(restored.columnWidth(13), 40);
    again.refresh({}, {row("1", "EURUSD", "-1000000", terminal_history_at(4, 10))}, {}, core::Json::object());
    const QModelIndex money = restored.model()->index(0, 10);
    ASSERT_EQ(money.data().toString(), "USD -1,000,000.00");
    EXPECT_GE(restored.columnWidth(10),
              QFontMetrics(money.data(Qt::FontRole).value<QFont>()).horizontalAdvance(money.data().toString()) + 6);
    EXPECT_EQ(restored.columnWidth(13), 40);
}

TEST_F(HistoryFixture, ColumnChooser) {
    const auto& actions = panel->history_tab().column_actions();
    EXPECT_FALSE(actions.at(10)->isEnabled());  // Net P/L is essential
    actions.at(10)->setChecked(false);
    EXPECT_FALSE(table().isColumnHidden(10));
    actions.at(20)->setChecked(true);
    actions.at(3)->setChecked(false);
    EXPECT_FALSE(table().isColumnHidden(20));
    EXPECT_TRUE(table().isColumnHidden(3));
    {
        // The layout was saved at once: a new panel on the same store shows it.
        TerminalPanelOptions options;
        options.ui_settings = &settings;
        TerminalPanel again(nullptr, std::move(options));
        auto* other = again.findChild<QTableView*>("history_table");
        EXPECT_TRUE(other->isColumnHidden(3));
        EXPECT_FALSE(other->isColumnHidden(20));
        again.reset_ui_preferences();
        for (int column = 0; column < 24; ++column) {
            EXPECT_FALSE(other->isColumnHidden(column)) << column;
        }
    }
    table().horizontalHeader()->moveSection(5, 0);
    panel->history_tab().restore_recommended_columns();
    for (int column = 0; column < 24; ++column) {
        EXPECT_EQ(table().isColumnHidden(column), column > 14) << column;
        EXPECT_EQ(table().horizontalHeader()->visualIndex(column), column);
    }
}

TEST_F(HistoryFixture, DetailsContextMenuAndCopy) {
    refresh(ten_rows());
    std::vector<QString> warnings;
    panel->set_warning_runner([&](QWidget*, const QString& title, const QString& text) { warnings.push_back(title + "|" + text); });
    int dialogs = 0;
    panel->set_dialog_runner([&](QDialog& dialog) {
        dialogs += qobject_cast<trading_ui::UniversalHistoryDetailsDialog*>(&dialog) != nullptr ? 1 : 0;
    });
    panel->history_tab().request_details(0);
    EXPECT_EQ(dialogs, 1);
    // A request for a row the table no longer has (a click that came late).
    panel->history_tab().request_details(table_rows());
    EXPECT_EQ(warnings, (std::vector<QString>{"History Details|History record is no longer available."}));

    // Copying follows the defined column order, not the moved on-screen order.
    refresh(ten_rows());
    table().sortByColumn(0, Qt::AscendingOrder);
    table().horizontalHeader()->moveSection(2, 0);
    choose("Copy Selected Row");
    const QPoint point = table().visualRect(table().model()->index(0, 2)).center();
    panel->history_tab().context_menu_requested(point);
    const QStringList cells = QApplication::clipboard()->text().split('\t');
    ASSERT_EQ(cells.size(), 15);
    EXPECT_EQ(cells[2], "EURUSD");
    EXPECT_EQ(cells[4], "BUY");

    choose("Export Selected");
    panel->history_tab().context_menu_requested(point);
    ASSERT_EQ(exports.size(), 1U);
    EXPECT_EQ(exports[0], (std::tuple<std::string, std::string, std::vector<std::string>>{
                              "history", "selected_history", {"0"}}));
}

TEST_F(HistoryFixture, TheSelectedRecordSurvivesARefreshAndItsSort) {
    refresh(ten_rows());
    table().sortByColumn(10, Qt::AscendingOrder);
    const int row = 6;
    const QString id = cell_data(row, 0, Qt::UserRole).toString();
    table().setCurrentIndex(table().model()->index(row, 0));
    table().selectRow(row);
    std::vector<UniversalHistoryProjection> rows = ten_rows();
    std::reverse(rows.begin(), rows.end());
    refresh(rows);
    ASSERT_TRUE(table().currentIndex().isValid());
    EXPECT_EQ(table().currentIndex().data(Qt::UserRole).toString(), id);
    EXPECT_TRUE(table().selectionModel()->isRowSelected(table().currentIndex().row(), {}));
}

TEST_F(HistoryFixture, ExportMenuPassesKindScopeAndIds) {
    refresh(ten_rows());
    child<QComboBox>("history_type_filter")->setCurrentText("Partial Closes");
    choose("Export Filtered History");
    panel->history_tab().open_export_menu();
    choose("Export All History");
    panel->history_tab().open_export_menu();
    choose("Export Complete Report");
    panel->history_tab().open_export_menu();
    EXPECT_EQ(panel->history_tab().export_button()->toolTip(), "Open export options (Ctrl+E)");
    ASSERT_EQ(exports.size(), 3U);
    EXPECT_EQ(std::get<2>(exports[0]), (std::vector<std::string>{"1"}));
    EXPECT_EQ(std::get<2>(exports[1]).size(), 10U);
    EXPECT_EQ(std::get<0>(exports[2]), "package");
    EXPECT_EQ(std::get<1>(exports[2]), "performance_scope");
    EXPECT_EQ(std::get<2>(exports[2]).size(), 10U);  // "All History" scope
}

TEST_F(HistoryFixture, AccountSummaryLine) {
    TerminalAccountSummary& line = panel->account_summary();
    EXPECT_EQ(line.label("balance")->text(), "Balance: 0");
    AccountAnalyticsSnapshot snapshot;
    snapshot.account_currency = "USD";
    snapshot.balance = core::Decimal("1000");
    snapshot.used_margin = core::Decimal(0);
    snapshot.margin_level = std::nullopt;
    snapshot.open_position_count = 2;
    panel->refresh_account_summary_only(snapshot);
    EXPECT_EQ(line.label("margin_level")->text(), "Margin Level: No margin used");
    EXPECT_EQ(line.label("total_costs")->text(), "Costs: Unavailable");
    EXPECT_EQ(line.label("open_position_count")->text(), "Open: 2");

    instruments::TradeUiProjection projection;
    projection.account_currency = "EUR";
    projection.account_capital = instruments::AccountCapitalPresentation::cash_funded_presentation();
    panel->set_trade_ui_projection(projection);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    panel->refresh_account_summary_only(core::Json{{"current_pnl", 12.5}, {"balance", nan}, {"used_margin", "x"},
                                                   {"margin_level", "abc"}, {"open_position_count", nan}});
    EXPECT_EQ(line.label("unrealized_pl")->text(), "Floating P/L: EUR 12.50");
    EXPECT_EQ(line.label("realized_pl")->text(), "Realized P/L: EUR 0.00");
    EXPECT_EQ(line.label("balance")->text(), "Balance: EUR 0.00");
    EXPECT_EQ(line.label("used_margin")->text(), "Invested Capital: EUR 0.00");
    EXPECT_EQ(line.label("free_margin")->text(), "Available Cash: EUR 0.00");
    EXPECT_TRUE(line.label("margin_level")->isHidden());
    EXPECT_EQ(line.label("account_currency")->text(), "Currency: EUR");
    EXPECT_EQ(line.label("open_position_count")->text(), "Open: 0");
    EXPECT_EQ(line.label("pending_order_count")->text(), "Pending: 0");

    projection.account_capital = instruments::AccountCapitalPresentation::margin_presentation();
    panel->set_trade_ui_projection(projection);
    EXPECT_FALSE(line.label("margin_level")->isHidden());
    EXPECT_EQ(line.label("margin_level")->text(), "Margin Level: Unavailable");
    EXPECT_EQ(line.label("used_margin")->text(), "Used Margin: EUR 0.00");
}

TEST_F(HistoryFixture, PerformanceScopesSegmentsAndDetails) {
    TerminalPerformanceView& view = panel->performance_view();
    std::vector<UniversalHistoryProjection> rows = {
        row("1", "EURUSD", "10", terminal_history_at(6, 23, 59)), row("2", "EURUSD", "5", terminal_history_at(7, 0)),
        row("3", "GBPUSD", "-4", terminal_history_at(7, 15))};
    rows[2].gross_pl = core::Decimal("-4");
    refresh(rows, {"T1"});
    EXPECT_EQ(view.scope_combo()->count(), 4);
    QTableWidget& perf = *panel->findChild<QTableWidget*>("performance_table");
    ASSERT_EQ(perf.rowCount(), 2);
    // EURUSD has no losing trade: its absent profit factor sorts lowest.
    perf.sortItems(10, Qt::AscendingOrder);
    EXPECT_EQ(perf.item(0, 0)->text(), "EURUSD");
    EXPECT_EQ(perf.item(0, 10)->text(), "—");

    view.scope_combo()->setCurrentText("Today");
    EXPECT_EQ(panel->performance_scope_text(), "Today");
    int trades = 0;
    for (int r = 0; r < perf.rowCount(); ++r) {
        trades += perf.item(r, 1)->text().toInt();
    }
    EXPECT_EQ(trades, 2);  // 03-07 from midnight on
    EXPECT_EQ(view.scope_record_ids(), (std::vector<std::string>{"2", "3"}));

    view.scope_combo()->setCurrentText("Custom Range");
    EXPECT_FALSE(view.from_input()->isHidden());
    EXPECT_EQ(view.scope_record_ids().size(), 3U);  // preset to the first and last event

    view.scope_combo()->setCurrentText("Current Session");
    refresh(rows, {});
    EXPECT_EQ(view.scope_combo()->count(), 3);
    EXPECT_EQ(panel->performance_scope_text(), "All History");

    // Metric details show the summary of the rows passing the History filters.
    child<QLineEdit>("history_symbol_filter")->setText("GBPUSD");
    child<QLineEdit>("history_symbol_filter")->setText("EURUSD");
    view.metric_combo()->setCurrentText("Win Rate");
    QString value;
    panel->set_dialog_runner([&](QDialog& dialog) {
        if (auto* details = qobject_cast<ui::AccountMetricDetailsDialog*>(&dialog)) {
            value = details->value_label("Value")->text();
        }
    });
    view.details_requested();
    EXPECT_EQ(value, "100.00%");
}

// ---- the History tab following the history's changes -------------------------

// Everything the History tab, its metric bar and the performance area show,
// and the record ids its exports pass, as texts.
std::vector<std::string> terminal_history_shown(TerminalPanel& panel) {
    std::vector<std::string> out;
    TerminalHistoryTab& tab = panel.history_tab();
    out.push_back(tab.count_label()->text().toStdString());
    for (const QLabel* label : tab.metric_labels()) out.push_back(label->text().toStdString());
    const QAbstractItemModel& model = *tab.table()->model();
    for (int r = 0; r < model.rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < model.columnCount(); ++c) line += model.index(r, c).data().toString().toStdString() + "|";
        out.push_back(line);
    }
    const auto* performance = panel.findChild<QTableWidget*>("performance_table");
    for (int r = 0; r < performance->rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < performance->columnCount(); ++c) line += performance->item(r, c)->text().toStdString() + "|";
        out.push_back(line);
    }
    // The exports' record ids reach the panel's callback.
    for (const char* scope : {"filtered_history", "all_history", "performance_scope"}) tab.request_export("history", scope);
    return out;
}

// A session traded step by step (opens, partial closes of positions still
// open, closes, moved stops, pending orders, a restore, a new presentation)
// under several filter settings and sorts: after every step the panel that
// follows the history's changes shows exactly what a panel filled with all
// rows shows (rows, cells, count, metric bar, performance summary and
// segments, the ids of every export).
TEST(TerminalHistoryFollow, ShowsWhatAFillOfAllRowsShows) {
    struct Setting {
        const char* name;
        std::function<void(TerminalPanel&)> apply;
    };
    const auto combo = [](TerminalPanel& panel, const char* name, const char* text) {
        panel.findChild<QComboBox*>(name)->setCurrentText(text);
    };
    const std::vector<Setting> settings = {
        {"default", [](TerminalPanel&) {}},
        {"all, by net ascending",
         [&](TerminalPanel& panel) {
             combo(panel, "history_date_range_filter", "All");
             panel.history_tab().table()->sortByColumn(10, Qt::AscendingOrder);
         }},
        {"partial closes, by symbol", [&](TerminalPanel& panel) {
             combo(panel, "history_type_filter", "Partial Closes");
             panel.history_tab().table()->sortByColumn(2, Qt::DescendingOrder);
         }},
        {"today, winners", [&](TerminalPanel& panel) {
             combo(panel, "history_date_range_filter", "Today");
             combo(panel, "history_result_filter", "Winners");
         }},
        {"search", [&](TerminalPanel& panel) {
             combo(panel, "history_date_range_filter", "All");
             panel.findChild<QLineEdit*>("history_search_filter")->setText("1000");
         }},
    };
    for (const Setting& setting : settings) {
        for (const char* session : {"opcoppsc", "qqxopfospc", "oppsrpcopc", "opqtpcuopc"}) {
            SCOPED_TRACE(std::string(setting.name) + ": " + session);
            trading::test::TradingSessionScript sources;
            trading::UniversalHistoryRows rows;
            std::vector<std::vector<std::string>> exports[2];
            const auto panel_options = [&exports](int which) {
                TerminalPanelOptions options;
                options.report_export_callback = [&exports, which](const std::string&, const std::string&,
                                                                   const std::vector<std::string>& ids) {
                    exports[which].push_back(ids);
                };
                return options;
            };
            TerminalPanel following(nullptr, panel_options(0));
            TerminalPanel filled(nullptr, panel_options(1));
            for (TerminalPanel* panel : {&following, &filled}) setting.apply(*panel);
            for (const char* step = session; *step != '\0'; ++step) {
                SCOPED_TRACE(std::string("after ") + *step);
                ASSERT_NO_FATAL_FAILURE(sources.step(*step));
                const trading::HistoryRowChanges& changes =
                    rows.update(sources.history.records(), sources.history.revision(), sources.book->trades_view(),
                                sources.orders, sources.ui);
                following.refresh({}, TerminalHistoryInput{&rows.rows(), &changes}, {},
                                  TerminalSessionIds{sources.session_generation, &sources.session_ids});
                filled.refresh({},
                               trading::build_universal_history(sources.history.records(), sources.trades(),
                                                                sources.orders, sources.ui)
                                   .records(),
                               {}, core::Json::object(), std::nullopt, {}, std::nullopt, sources.session_ids);
                exports[0].clear();
                exports[1].clear();
                EXPECT_EQ(terminal_history_shown(following), terminal_history_shown(filled));
                EXPECT_EQ(exports[0], exports[1]);
                EXPECT_EQ(following.performance_summary(), filled.performance_summary());
            }
        }
    }
}

}  // namespace
}  // namespace tav::journal
