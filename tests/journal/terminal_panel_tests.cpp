// The terminal panel: its texts, the refresh entry points (news key, journal
// deferral, light refresh), preferences, and the positions and pending-orders
// table with its edits, selection, menus and the modify dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <limits>
#include <map>

#include "support/EventLoopWait.hpp"
#include "JournalTestSupport.hpp"
#include "journal/ui/PendingOrderModifyDialog.hpp"
#include "journal/ui/TerminalFormat.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/accessibility/ShortcutRegistry.hpp"

namespace tav::journal {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

class TerminalPanelTestsMapBackend final : public tav::ui::SettingsBackend {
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

TerminalTradePtr position(const std::string& id, const std::string& instrument = "GBPUSD") {
    auto trade = test::make_trade(id, "10" + id);
    trade->instrument_id = instrument;
    trade->quantity = instruments::PositionQuantity(instruments::QuantityInput(0.5));
    trade->profit = 12.5;
    return trade;
}

TerminalPendingOrderPtr pending(const std::string& id) {
    return std::make_shared<trading::PendingOrder>(trading::PendingOrder::create(
        trading::PendingOrderType::SELL_STOP, 1.2, 0.3, storage::TimeValue(core::UtcTime{}), 1.21, std::nullopt,
        std::nullopt, {}, id, "77"));
}

struct PanelFixture : ::testing::Test {
    std::shared_ptr<TerminalPanelTestsMapBackend> backend = std::make_shared<TerminalPanelTestsMapBackend>();
    tav::ui::ProductionUISettings settings{backend};

    std::unique_ptr<TerminalPanel> make(TerminalPanelOptions options = {}) {
        options.ui_settings = &settings;
        return std::make_unique<TerminalPanel>(nullptr, std::move(options));
    }
    static QString cell(const TerminalPanel& panel, int row, int column) {
        const QTableWidgetItem* item = panel.trade_table()->item(row, column);
        return item == nullptr ? QString("<none>") : item->text();
    }
    static QPoint cell_point(const TerminalPanel& panel, int row, int column) {
        return panel.trade_table()->visualItemRect(panel.trade_table()->item(row, column)).center();
    }
};

// ---- texts ---------------------------------------------------------------------------------

TEST(TerminalFormat, MoneyPricesAndQuantitiesWithAndWithoutAPresentation) {
    EXPECT_EQ(terminal_money_text(nullptr, 1000), "1,000.00");
    EXPECT_EQ(terminal_money_text(nullptr, 1.005), "1.00");  // half to even on the exact decimal
    EXPECT_EQ(terminal_money_text(nullptr, -1234567.5), "-1,234,567.50");
    EXPECT_EQ(terminal_price_text(nullptr, 1.2), "1.20000");
    EXPECT_EQ(terminal_price_text(nullptr, std::nullopt), "");
    EXPECT_EQ(terminal_quantity_text(nullptr, 0.1), "0.10");

    instruments::TradeUiProjection usd;
    usd.account_currency = "USD";
    EXPECT_EQ(terminal_money_text(&usd, 1000), "USD 1,000.00");

    // A value that has no text never throws out of a fill.
    for (const double bad : {NaN, INF, -INF}) {
        EXPECT_EQ(terminal_money_text(nullptr, bad), VALUE_PLACEHOLDER);
        EXPECT_EQ(terminal_money_text(&usd, bad), VALUE_PLACEHOLDER);
        EXPECT_EQ(terminal_price_text(nullptr, bad), VALUE_PLACEHOLDER);
        EXPECT_EQ(terminal_quantity_text(nullptr, bad), VALUE_PLACEHOLDER);
    }
    EXPECT_EQ(terminal_money_text(nullptr, "abc"), VALUE_PLACEHOLDER);
}

TEST(TerminalFormat, MarginLevels) {
    EXPECT_EQ(terminal_margin_level_text(std::optional<double>()), "No margin used");
    EXPECT_EQ(terminal_margin_level_text(std::optional<double>(INF)), "No margin used");
    EXPECT_EQ(terminal_margin_level_text(std::optional<double>(NaN)), "No margin used");
    EXPECT_EQ(terminal_margin_level_text(std::optional<double>(1500.0)), "1,500.00%");
    EXPECT_EQ(terminal_margin_level_text(std::optional<core::Decimal>(core::Decimal("1234.505"))), "1,234.50%");
    EXPECT_EQ(terminal_margin_level_text(std::string_view("abc")), "Unavailable");
    EXPECT_EQ(terminal_margin_level_text(std::string_view("inf")), "No margin used");
    EXPECT_EQ(terminal_margin_level_text(std::string_view("250")), "250.00%");
}

TEST(TerminalFormat, TimesInTheReplayZone) {
    EXPECT_EQ(terminal_time_text(nullptr, "UTC"), "");
    const storage::TimeValue naive("2024-01-02T03:04:00");
    EXPECT_EQ(terminal_time_text(naive, "Asia/Kolkata"), "2024-01-02 08:34");
    EXPECT_EQ(terminal_time_text(naive, "Not/AZone"), "2024-01-02 03:04");
    EXPECT_EQ(terminal_date_only_text(naive, "Asia/Kolkata"), "2024-01-02 08:34");
    EXPECT_EQ(terminal_time_text(storage::TimeValue("soon"), "UTC"), "soon");

    EXPECT_FALSE(terminal_as_utc(nullptr));
    const std::optional<core::UtcTime> zoned = terminal_as_utc(storage::TimeValue("2024-01-02T08:34:00+05:30"));
    ASSERT_TRUE(zoned);
    EXPECT_EQ(*zoned, *terminal_as_utc(naive));
}

TEST(SortableTableItem, OrdersByKeyOnlyWhenBothHaveOne) {
    SortableTableItem nine("9");
    SortableTableItem ten("10");
    nine.setData(SortableTableItem::SORT_KEY_ROLE, 9);
    ten.setData(SortableTableItem::SORT_KEY_ROLE, 10);
    EXPECT_TRUE(nine < ten);
    EXPECT_FALSE(ten < nine);
    SortableTableItem plain("95");
    EXPECT_TRUE(nine < plain);  // by text: "9" before "95"
    EXPECT_TRUE(ten < plain);   // "10" before "95"
    EXPECT_FALSE(plain < ten);
}

// ---- the frame ------------------------------------------------------------------------------

TEST_F(PanelFixture, BuildsTheTabsAndRemembersTheCurrentOne) {
    backend->values["tabs/terminal"] = 7;  // clamped to the last tab
    auto panel = make();
    QTabWidget& tabs = *panel->tabs();
    ASSERT_EQ(tabs.count(), 3);
    EXPECT_EQ(tabs.tabText(0), "Trades");
    EXPECT_EQ(tabs.tabText(1), "History");
    EXPECT_EQ(tabs.tabText(2), "News");
    EXPECT_EQ(tabs.accessibleName(), "Terminal views");
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(panel->minimumHeight(), 60);
    tabs.setCurrentIndex(1);
    EXPECT_EQ(backend->values["tabs/terminal"].toInt(), 1);

    QTableWidget& table = *panel->trade_table();
    EXPECT_EQ(table.columnCount(), 14);
    EXPECT_EQ(table.accessibleName(), "Open positions and pending orders table");
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(table.isSortingEnabled());
    EXPECT_EQ(table.columnWidth(0), 190);
    EXPECT_EQ(table.columnWidth(13), 72);

    std::vector<QString> bindings;
    for (const tav::ui::ShortcutBinding& binding : panel->shortcuts()->documented_bindings()) {
        bindings.push_back(binding.name + "=" + binding.sequence);
    }
    EXPECT_EQ(bindings, (std::vector<QString>{"export=Ctrl+E", "find=Ctrl+F", "clear_filters=Ctrl+L",
                                              "open_details=Return"}));
}

TEST_F(PanelFixture, ResetRestoresColumnsTabAndClearsTheStore) {
    auto panel = make();
    QTableWidget& table = *panel->trade_table();
    table.setColumnHidden(4, true);
    table.horizontalHeader()->moveSection(2, 9);
    table.setColumnWidth(0, 40);
    panel->tabs()->setCurrentIndex(2);
    backend->values["tables/other"] = "x";

    panel->reset_ui_preferences();
    for (int column = 0; column < table.columnCount(); ++column) {
        EXPECT_FALSE(table.isColumnHidden(column)) << column;
        EXPECT_EQ(table.horizontalHeader()->visualIndex(column), column);
    }
    EXPECT_EQ(table.columnWidth(0), 190);
    EXPECT_EQ(panel->tabs()->currentIndex(), 0);
    // Nothing is left but what the panel writes again afterwards (the current tab).
    for (const auto& [key, value] : backend->values) {
        EXPECT_TRUE(key == "tabs/terminal" || key.startsWith("tables/positions")) << key.toStdString();
    }
}

TEST_F(PanelFixture, TheProjectionRenamesTheQuantityColumn) {
    auto panel = make();
    EXPECT_EQ(panel->trade_table()->horizontalHeaderItem(3)->text(), "Quantity");
    instruments::TradeUiProjection projection;
    projection.quantity_label = "Shares";
    projection.quantity_tooltip = "Whole shares";
    panel->set_trade_ui_projection(projection);
    EXPECT_EQ(panel->trade_table()->horizontalHeaderItem(3)->text(), "Shares");
    EXPECT_EQ(panel->trade_table()->horizontalHeaderItem(3)->toolTip(), "Whole shares");
    ASSERT_TRUE(panel->trade_ui());
}

TEST_F(PanelFixture, NewsRefreshesAreSkippedForAnUnchangedKey) {
    auto panel = make();
    const storage::TimeValue first_time("2024-01-02T03:04:00");
    panel->refresh_news({core::Json{{"title", "CPI"}}}, first_time, {}, "k1");
    ASSERT_EQ(panel->news_events().size(), 1U);

    // Same key: nothing changes, not even the stored time.
    panel->refresh_news({}, storage::TimeValue("2024-01-03T00:00:00"), {}, "k1");
    EXPECT_EQ(panel->news_events().size(), 1U);
    EXPECT_EQ(panel->news_current_time_utc(), terminal_as_utc(first_time));

    // Forced, or keyless: rebuilt every time.
    panel->refresh_news({core::Json{}, core::Json{}}, nullptr, {}, "k1", true);
    EXPECT_EQ(panel->news_events().size(), 2U);
    EXPECT_FALSE(panel->news_current_time_utc());
    panel->refresh_news({}, nullptr);
    EXPECT_TRUE(panel->news_events().empty());
    EXPECT_FALSE(panel->news_refresh_key());
    panel->refresh_news({}, nullptr);  // a null key never matches

    // After a filter change the old key rebuilds.
    panel->refresh_news({core::Json{}}, nullptr, {}, "k2");
    panel->news_filter_changed();
    panel->refresh_news({core::Json{}, core::Json{}, core::Json{}}, nullptr, {}, "k2");
    EXPECT_EQ(panel->news_events().size(), 3U);
}

TEST_F(PanelFixture, JournalRebuildsWaitForAnOpenTagList) {
    auto panel = make();
    JournalTagCombo combo(*panel);
    combo.addItems({"Breakout", "Reversal"});
    const auto entries = [](const std::string& id) {
        JournalEntry entry;
        entry.trade_id = id;
        return std::vector<JournalEntry>{entry};
    };
    panel->refresh({}, {}, entries("before"), core::Json::object());
    ASSERT_EQ(panel->all_journal_entries().at(0).trade_id, "before");

    combo.showPopup();
    EXPECT_TRUE(panel->journal_editor_active());
    panel->refresh({}, {}, entries("first"), core::Json::object());
    panel->refresh({}, {}, entries("second"), core::Json::object());
    EXPECT_EQ(panel->all_journal_entries().at(0).trade_id, "before");
    combo.hidePopup();
    EXPECT_TRUE(panel->journal_editor_active());  // for 200 ms after the list closes
    EXPECT_EQ(panel->all_journal_entries().at(0).trade_id, "before");
    ASSERT_TRUE(test_support::wait_until([&] { return !panel->journal_editor_active(); }));
    ASSERT_EQ(panel->all_journal_entries().size(), 1U);
    EXPECT_EQ(panel->all_journal_entries().at(0).trade_id, "second");
}

TEST_F(PanelFixture, FullAndLightRefreshesFillWhatTheyOwn) {
    auto panel = make();
    panel->refresh({position("a")}, {}, {}, core::Json{{"trades_today", 2}}, std::nullopt, {pending("p")}, std::nullopt,
                   {"a", "b"});
    EXPECT_EQ(panel->trade_table()->rowCount(), 2);
    EXPECT_EQ(panel->session_trade_ids(), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(panel->performance_summary());  // summarised from the (empty) history
    EXPECT_EQ(panel->performance_summary()->record_count, 0U);
    ASSERT_TRUE(panel->last_account_summary());
    EXPECT_EQ(std::get<core::Json>(*panel->last_account_summary()), core::Json::object());
    EXPECT_EQ(panel->statistics()["trades_today"], 2);

    const core::Json figures{{"balance", NaN}, {"equity", 10000.0}};
    panel->refresh_account_summary_only(TerminalAccountInput(figures));
    panel->refresh_open_trades_only({}, {});
    EXPECT_EQ(panel->trade_table()->rowCount(), 0);
    EXPECT_EQ(std::get<core::Json>(*panel->last_account_summary())["equity"], 10000.0);  // left as it was
    panel->refresh_open_trades_only({}, {}, TerminalAccountInput(core::Json::object()));
    EXPECT_EQ(std::get<core::Json>(*panel->last_account_summary()), core::Json::object());
}

// ---- the positions table ------------------------------------------------------------------------

TEST_F(PanelFixture, RowsShowPositionsThenPendingOrders) {
    auto panel = make();
    auto second = position("b", "");
    second->position_state = "partially_closed";
    second->profit = NaN;  // must not stop the fill
    second->stop_loss.reset();
    panel->refresh_open_trades_only({position("a"), second}, {pending("p")});
    ASSERT_EQ(panel->trade_table()->rowCount(), 3);

    EXPECT_EQ(cell(*panel, 0, 0), "Forex Standard / GBPUSD");
    EXPECT_EQ(cell(*panel, 0, 1), "Forex");
    EXPECT_EQ(cell(*panel, 0, 2), "Forex");
    EXPECT_EQ(cell(*panel, 0, 3), "0.50");
    EXPECT_EQ(cell(*panel, 0, 4), "1.10000");
    EXPECT_EQ(cell(*panel, 0, 5), "");  // no price provider
    EXPECT_EQ(cell(*panel, 0, 6), "1.09500");
    EXPECT_EQ(cell(*panel, 0, 8), "12.50");
    EXPECT_EQ(cell(*panel, 0, 9), "Open");
    EXPECT_EQ(cell(*panel, 0, 10), "10a");
    EXPECT_EQ(cell(*panel, 0, 11), "BUY");
    EXPECT_EQ(cell(*panel, 0, 12), "Market");
    EXPECT_EQ(cell(*panel, 1, 0), "Forex Standard / EURUSD");
    EXPECT_EQ(cell(*panel, 1, 6), "");
    EXPECT_EQ(cell(*panel, 1, 8), "—");
    EXPECT_EQ(cell(*panel, 1, 9), "Partially Closed");
    EXPECT_EQ(cell(*panel, 2, 0), "Forex Standard / EURUSD");
    EXPECT_EQ(cell(*panel, 2, 3), "0.30");
    EXPECT_EQ(cell(*panel, 2, 8), "");
    EXPECT_EQ(cell(*panel, 2, 9), "Pending");
    EXPECT_EQ(cell(*panel, 2, 11), "SELL");
    EXPECT_EQ(cell(*panel, 2, 12), "Sell Stop");

    const QTableWidget& table = *panel->trade_table();
    EXPECT_TRUE(table.item(0, 6)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(table.item(0, 7)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.item(0, 4)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(table.item(2, 6)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(table.item(2, 13)->data(TerminalPanel::ROW_TYPE_ROLE).toString(), "pending");
    EXPECT_EQ(table.item(2, 13)->data(TerminalPanel::ROW_ID_ROLE).toString(), "p");
    EXPECT_EQ(table.item(0, 7)->data(TerminalPanel::LEVEL_FIELD_ROLE).toString(), "tp");
    EXPECT_EQ(table.item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    EXPECT_EQ(table.item(0, 8)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    // Without callbacks the row buttons are disabled.
    auto* close = qobject_cast<QPushButton*>(table.cellWidget(0, 13));
    auto* cancel = qobject_cast<QPushButton*>(table.cellWidget(2, 13));
    ASSERT_TRUE(close && cancel);
    EXPECT_EQ(close->text(), "Close");
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(PanelFixture, RefillsShowWhatThePositionsHoldNow) {
    // A refill during replay writes the moving cells of an unchanged row only;
    // whatever else changed, or was typed into a cell, is written again.
    double price = 1.2;
    TerminalPanelOptions options;
    options.current_price_provider = [&](std::string_view, bool) { return std::optional(price); };
    options.trade_level_edit_callback = [](const std::string&, const std::string&, std::optional<core::Decimal>) {};
    auto panel = make(std::move(options));
    auto a = position("a");
    auto b = position("b");
    auto p = pending("p");
    panel->refresh_open_trades_only({a, b}, {p});
    EXPECT_EQ(cell(*panel, 0, 5), "1.20000");

    price = 1.25;
    a->profit = -3.0;
    b->stop_loss = 1.08;
    p->entry_price = 1.3;
    panel->refresh_open_trades_only({a, b}, {p});
    EXPECT_EQ(cell(*panel, 0, 5), "1.25000");
    EXPECT_EQ(cell(*panel, 0, 8), "-3.00");
    EXPECT_EQ(cell(*panel, 1, 6), "1.08000");
    EXPECT_EQ(cell(*panel, 2, 4), "1.30000");
    EXPECT_EQ(cell(*panel, 2, 5), "1.25000");

    // Typed texts the position does not take are replaced by its own.
    panel->trade_table()->item(0, 6)->setText("1.07");
    panel->trade_table()->item(1, 4)->setText("2");
    panel->refresh_open_trades_only({a, b}, {p});
    EXPECT_EQ(cell(*panel, 0, 6), "1.09500");
    EXPECT_EQ(cell(*panel, 1, 4), "1.10000");

    // Another presentation writes every row again.
    instruments::TradeUiProjection projection;
    projection.product_symbol = "Spot FX / GBPUSD";
    panel->set_trade_ui_projection(projection);
    panel->refresh_open_trades_only({a, b}, {p});
    EXPECT_EQ(cell(*panel, 1, 0), "Spot FX / GBPUSD");

    // A closed position moves the rows after it up, with their own texts and ids.
    panel->refresh_open_trades_only({b}, {p});
    ASSERT_EQ(panel->trade_table()->rowCount(), 2);
    EXPECT_EQ(cell(*panel, 0, 10), "10b");
    EXPECT_EQ(cell(*panel, 0, 6), "1.08000");
    EXPECT_EQ(panel->trade_table()->item(0, 8)->data(TerminalPanel::ROW_ID_ROLE).toString(), "b");
    EXPECT_EQ(cell(*panel, 1, 9), "Pending");
    EXPECT_EQ(panel->trade_table()->cellWidget(1, 13)->property("row_id").toString(), "p");
}

TEST_F(PanelFixture, EmptyTableShowsTheEmptyState) {
    auto panel = make();
    panel->show();
    panel->refresh_open_trades_only({position("a")});
    EXPECT_FALSE(panel->empty_state("positions")->label()->isVisible());
    panel->refresh_open_trades_only({});
    EXPECT_EQ(panel->trade_table()->rowCount(), 0);
    EXPECT_EQ(panel->empty_state("positions")->label()->text(),
              "No positions\nNo pending orders. New positions and orders will appear here.");
    EXPECT_TRUE(panel->empty_state("positions")->label()->isVisible());
}

TEST_F(PanelFixture, RowButtonsAndThePriceProviderUseTheCallbacks) {
    std::vector<std::string> calls;
    TerminalPanelOptions options;
    options.close_trade_callback = [&](const std::string& id) { calls.push_back("close " + id); };
    options.cancel_pending_order_callback = [&](const std::string& id) { calls.push_back("cancel " + id); };
    std::vector<std::string> price_queries;
    // A quote of bid 1.25 and ask 1.26: positions show where they close, orders where they fill.
    options.current_price_provider = [&](std::string_view direction, bool closing) -> std::optional<double> {
        price_queries.push_back(std::string(direction) + (closing ? " closing" : " opening"));
        return (direction == "BUY") == closing ? 1.25 : 1.26;
    };
    auto panel = make(std::move(options));
    auto short_position = position("s");
    short_position->direction = "SELL";
    panel->refresh_open_trades_only({position("a"), position("b"), short_position}, {pending("p")});
    EXPECT_EQ(price_queries, (std::vector<std::string>{"BUY closing", "SELL closing", "SELL opening"}))
        << "asked once per side and fill";
    EXPECT_EQ(cell(*panel, 0, 5), "1.25000");
    EXPECT_EQ(cell(*panel, 1, 5), "1.25000");
    EXPECT_EQ(cell(*panel, 2, 5), "1.26000");
    EXPECT_EQ(cell(*panel, 3, 5), "1.25000");
    panel->refresh_open_trades_only({position("a")}, {pending("p")});
    qobject_cast<QPushButton*>(panel->trade_table()->cellWidget(0, 13))->click();
    qobject_cast<QPushButton*>(panel->trade_table()->cellWidget(1, 13))->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"close a", "cancel p"}));

    // After a refill the first row's items and button act on what that row shows now.
    panel->refresh_open_trades_only({}, {pending("q")});
    EXPECT_EQ(panel->trade_table()->item(0, 0)->data(TerminalPanel::ROW_TYPE_ROLE).toString(), "pending");
    EXPECT_FALSE(panel->trade_table()->item(0, 6)->flags().testFlag(Qt::ItemIsEditable));
    auto* button = qobject_cast<QPushButton*>(panel->trade_table()->cellWidget(0, 13));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Cancel");
    button->click();
    EXPECT_EQ(calls.back(), "cancel q");
    EXPECT_EQ(panel->trade_table()->cellWidget(1, 13), nullptr);
}

TEST_F(PanelFixture, LevelEditsForwardOnlyPositivePricesOrRemoval) {
    std::vector<std::pair<std::string, std::optional<core::Decimal>>> edits;
    TerminalPanelOptions options;
    options.trade_level_edit_callback = [&](const std::string& id, const std::string& field,
                                            std::optional<core::Decimal> price) {
        edits.emplace_back(id + ":" + field, price);
    };
    auto panel = make(std::move(options));
    panel->refresh_open_trades_only({position("a")});
    QTableWidgetItem* stop = panel->trade_table()->item(0, 6);
    for (const char* refused : {"abc", "0", "-1"}) {
        stop->setText(refused);
    }
    EXPECT_TRUE(edits.empty());
    stop->setText("");
    panel->trade_table()->item(0, 7)->setText("  1.25 ");
    ASSERT_EQ(edits.size(), 2U);
    EXPECT_EQ(edits[0].first, "a:sl");
    EXPECT_FALSE(edits[0].second);
    EXPECT_EQ(edits[1].first, "a:tp");
    EXPECT_EQ(edits[1].second, core::Decimal("1.25"));
    panel->trade_table()->item(0, 4)->setText("2");  // not a level cell
    EXPECT_EQ(edits.size(), 2U);
}

TEST_F(PanelFixture, ReturnInAnInCellEditorCommitsTheLevel) {
    // The panel's Return shortcut leaves the key to a text field.
    std::vector<std::optional<core::Decimal>> edits;
    TerminalPanelOptions options;
    options.trade_level_edit_callback = [&](const std::string&, const std::string&,
                                            std::optional<core::Decimal> price) { edits.push_back(price); };
    auto panel = make(std::move(options));
    panel->resize(1200, 300);
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    panel->refresh_open_trades_only({position("a")});
    panel->trade_table()->editItem(panel->trade_table()->item(0, 6));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("1.3");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(test_support::wait_until([&] { return edits.size() == 1U; }));  // the delegate commits on the next turn
    EXPECT_EQ(edits[0], core::Decimal("1.3"));
}

TEST_F(PanelFixture, CtrlFFromTheTradesTabSwitchesToHistory) {
    auto panel = make();
    panel->show();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    panel->trade_table()->setFocus();
    ASSERT_EQ(panel->tabs()->currentIndex(), 0);
    QTest::keyClick(panel->trade_table(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(panel->tabs()->currentIndex(), 1);
}

TEST_F(PanelFixture, SelectionSurvivesRebuildsByIdentity) {
    std::vector<std::string> activated;
    TerminalPanelOptions options;
    options.active_trade_callback = [&](const std::string& id) { activated.push_back(id); };
    auto panel = make(std::move(options));
    panel->refresh_open_trades_only({position("a"), position("b")}, {pending("p")});
    panel->trade_cell_selected(1, 3);
    panel->trade_cell_selected(0, 3);
    panel->trade_cell_selected(2, 3);
    EXPECT_EQ(panel->selected_position_ids(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(panel->selected_pending_order_ids(), (std::vector<std::string>{"p"}));
    EXPECT_EQ(activated, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(panel->active_trade_id(), "a");

    // b leaves, a stays selected (and current) across the rebuild; nothing is called.
    panel->refresh_open_trades_only({position("c"), position("a")}, {pending("p")});
    EXPECT_EQ(panel->selected_position_ids(), (std::vector<std::string>{"a"}));
    const QTableWidget& table = *panel->trade_table();
    EXPECT_FALSE(table.item(0, 0)->isSelected());
    EXPECT_TRUE(table.item(1, 0)->isSelected());
    EXPECT_TRUE(table.item(2, 0)->isSelected());
    EXPECT_EQ(table.currentRow(), 1);
    panel->set_active_trade_id(std::string("c"));
    EXPECT_EQ(table.currentRow(), 0);
    EXPECT_EQ(activated.size(), 2U);

    // The user's own selection replaces the sets.
    panel->trade_table()->clearSelection();
    EXPECT_TRUE(panel->selected_position_ids().empty());
    EXPECT_TRUE(panel->selected_pending_order_ids().empty());
}

TEST_F(PanelFixture, ContextMenusEnableWhatHasACallback) {
    std::vector<std::string> calls;
    TerminalPanelOptions options;
    options.cancel_selected_pending_callback = [&](const std::vector<std::string>& ids) {
        calls.push_back("cancel selected " + std::to_string(ids.size()) + " " + ids.at(0));
    };
    options.close_trade_callback = [&](const std::string& id) { calls.push_back("close " + id); };
    TerminalPanel* seen = nullptr;
    auto panel = make(std::move(options));
    seen = panel.get();
    panel->resize(1200, 400);
    panel->show();
    panel->refresh_open_trades_only({position("a")}, {pending("p")});

    std::vector<std::pair<QString, bool>> entries;
    QString choose;
    int menus = 0;
    panel->set_menu_runner([&](QMenu& menu, const QPoint&) -> QAction* {
        ++menus;
        entries.clear();
        QAction* chosen = nullptr;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                entries.emplace_back(action->text(), action->isEnabled());
            }
            if (action->text() == choose) {
                chosen = action;
            }
        }
        // The rows may be rebuilt while the menu is open: the position leaves.
        seen->refresh_open_trades_only({}, {pending("p")});
        return chosen;
    });

    // An empty area opens nothing.
    panel->trade_context_menu_requested(QPoint(5, panel->trade_table()->viewport()->height() - 3));
    EXPECT_EQ(menus, 0);

    choose = "Cancel Selected Pending Orders";
    panel->trade_context_menu_requested(cell_point(*panel, 1, 4));
    EXPECT_EQ(entries, (std::vector<std::pair<QString, bool>>{{"View Details", false},
                                                               {"Modify Pending Order", false},
                                                               {"Cancel Pending Order", false},
                                                               {"Cancel Selected Pending Orders", true},
                                                               {"Cancel All Pending Orders", false},
                                                               {"Copy Selected Row", true}}));

    panel->refresh_open_trades_only({position("a")}, {pending("p")});
    choose = "Close Position";
    panel->trade_context_menu_requested(cell_point(*panel, 0, 2));
    EXPECT_EQ(entries, (std::vector<std::pair<QString, bool>>{{"View Details", false},
                                                               {"Modify Stop Loss", false},
                                                               {"Remove Stop Loss", false},
                                                               {"Modify Take Profit", false},
                                                               {"Remove Take Profit", false},
                                                               {"Close Position", true},
                                                               {"Partial Close...", false},
                                                               {"Close Selected", false},
                                                               {"Close All", false},
                                                               {"Copy Selected Row", true}}));
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel selected 1 p", "close a"}));
}

TEST_F(PanelFixture, CopySelectedRowPutsTheVisibleTextsOnTheClipboard) {
    auto panel = make();
    panel->refresh_open_trades_only({position("a")});
    panel->trade_cell_selected(0, 0);
    panel->set_active_trade_id(std::string("a"));
    panel->set_menu_runner([](QMenu& menu, const QPoint&) { return menu.actions().last(); });
    QApplication::clipboard()->clear();
    panel->trade_context_menu_requested(cell_point(*panel, 0, 1));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("Forex Standard / GBPUSD\tForex\tForex\t0.50")) << copied.toStdString();
}

TEST_F(PanelFixture, ModifyDialogStaysOpenOnARefusal) {
    std::vector<core::Json> answers{"Pending order is no longer active.", false, true};
    std::vector<std::string> applied;
    TerminalPanelOptions options;
    options.modify_pending_order_callback = [&](const std::string& id, const core::Json& edits) {
        applied.push_back(id + " " + edits.dump());
        core::Json answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    auto panel = make(std::move(options));
    std::vector<QString> warnings;
    panel->set_warning_runner([&](QWidget*, const QString& title, const QString& text) {
        warnings.push_back(title + ": " + text);
    });
    std::vector<int> results;
    panel->set_dialog_runner([&](QDialog& dialog) {
        auto& modify = dynamic_cast<PendingOrderModifyDialog&>(dialog);
        EXPECT_DOUBLE_EQ(modify.entry_input->value(), 1.2);
        dialog.show();
        QPushButton* apply = modify.buttons->button(QDialogButtonBox::Apply);
        for (int attempt = 0; attempt < 3; ++attempt) {
            apply->click();
            results.push_back(dialog.isVisible() ? -1 : dialog.result());
        }
    });
    panel->refresh_open_trades_only({}, {pending("p")});
    panel->trade_cell_double_clicked(0, 4);
    EXPECT_EQ(results, (std::vector<int>{-1, -1, QDialog::Accepted}));
    EXPECT_EQ(warnings, (std::vector<QString>{"Modify Pending Order: Pending order is no longer active.",
                                              "Modify Pending Order: Pending order update was rejected."}));
    ASSERT_EQ(applied.size(), 3U);
    EXPECT_EQ(applied[0].substr(0, 2), "p ");
}

TEST_F(PanelFixture, NoModifyCallbackOpensNoDialog) {
    auto panel = make();
    int dialogs = 0;
    panel->set_dialog_runner([&](QDialog&) { ++dialogs; });
    panel->refresh_open_trades_only({}, {pending("p")});
    panel->trade_cell_double_clicked(0, 0);
    EXPECT_EQ(dialogs, 0);
}

}  // namespace
}  // namespace tav::journal
