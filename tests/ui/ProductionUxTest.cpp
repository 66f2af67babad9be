// Table set-up, stable ids, stored table layouts, splitters, tabs, copying
// and empty states, with the preferences in a temporary INI file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "support/EventLoopWait.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/TableEmptyState.hpp"
#include "ui/production_ux.hpp"

namespace tav::ui {
namespace {

std::unique_ptr<QTableWidget> make_table(const QStringList& headers, int rows = 0) {
    auto table = std::make_unique<QTableWidget>(rows, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < headers.size(); ++c) {
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        }
    }
    return table;
}

class PreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings ini{dir.filePath("prefs.ini"), QSettings::IniFormat};
    ProductionUISettings store{ini};
};

TEST(ProductionUx, IdsNamesAndWording) {
    struct Case {
        const char* header;
        int index;
        const char* id;
    };
    for (const Case& c : {Case{"Net P/L", 0, "net_p_l"}, Case{"Open Time", 1, "open_time"}, Case{"--/--", 3, "column_3"},
                          Case{"  Größe (€) ", 2, "gr_e"}}) {
        EXPECT_EQ(stable_column_id_for_text(QString::fromUtf8(c.header), c.index), QString::fromLatin1(c.id)) << c.header;
    }
    EXPECT_EQ(table_accessible_name("history"), "Trade history table");
    EXPECT_EQ(table_accessible_name("setup_analytics"), "Setup_Analytics table");
    EXPECT_EQ(safe_ui_error("Report export"),
              "Report export failed.\n\nThe simulator and trading data were not changed. Try again, choose another "
              "location, or close the destination file if it is open.");

    auto table = make_table({"Time", "Symbol"});
    table->setSortingEnabled(true);
    configure_production_table(*table, "positions", true);
    EXPECT_EQ(table->property("productionTableId").toString(), "positions");
    EXPECT_EQ(table->accessibleName(), "Open positions and pending orders table");
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 28);
    EXPECT_TRUE(table->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(table->horizontalHeaderItem(1)->toolTip(), "Symbol");
    EXPECT_EQ(stable_column_id(*make_table({"A"}).get(), 0), "a");
}

TEST_F(PreferencesTest, TableLayoutRoundTripsAndBadStoredDataFallsBack) {
    auto table = make_table({"Time", "Symbol", "Side", "Size", "Net P/L"});
    table->setSortingEnabled(true);
    table->horizontalHeader()->resizeSection(1, 10);
    table->horizontalHeader()->moveSection(4, 0);
    table->setColumnHidden(2, true);
    table->sortByColumn(3, Qt::DescendingOrder);
    const core::Json state = store.table_state(*table);
    EXPECT_EQ(state["columns"][1]["width"], 40);  // captured widths never go below the minimum
    store.save_table("positions", *table);
    const QString text = ini.value("tables/positions").toString();
    EXPECT_TRUE(text.startsWith(R"({"version":1,"columns":[{"id":"time","visual":1,"width":)")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(R"("sort_column":"size","sort_order":"descending"})")) << text.toStdString();

    auto restored = make_table({"Net P/L", "Time", "Side", "New", "Size"});  // reordered, one added, one gone
    restored->setSortingEnabled(true);
    EXPECT_TRUE(store.restore_table("positions", *restored));
    const QHeaderView* header = restored->horizontalHeader();
    EXPECT_EQ(header->visualIndex(0), 0);
    EXPECT_EQ(header->visualIndex(1), 1);
    EXPECT_TRUE(header->isSectionHidden(2));
    EXPECT_EQ(header->sortIndicatorSection(), 4);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(store.is_restoring());

    struct Bad {
        QVariant stored;
        bool restored;
    };
    for (const Bad& bad : {Bad{QVariant(), false}, Bad{QString(), false}, Bad{QStringLiteral("not json"), false},
                           Bad{QStringLiteral("[1,2]"), false}, Bad{QStringLiteral(R"({"columns":"x"})"), true},
                           Bad{QStringLiteral(R"({"columns":[7,{"id":3},{"id":"gone"}]})"), true}}) {
        ini.setValue("tables/t", bad.stored);
        auto target = make_table({"A", "B"});
        target->horizontalHeader()->resizeSection(0, 77);
        EXPECT_EQ(store.restore_table("t", *target), bad.restored) << bad.stored.toString().toStdString();
        EXPECT_EQ(target->horizontalHeader()->sectionSize(0), 77);
    }

    // Visual 99 in five columns goes last; width 10 restores as 40; text and
    // fractional numbers follow the integer rule; unknown hidden values show.
    ini.setValue("tables/t", QStringLiteral(R"({"columns":[{"id":"a","visual":99,"width":10},)"
                                            R"({"id":"b","visual":"1","width":55.9,"hidden":"yes"}]})"));
    auto five = make_table({"A", "B", "C", "D", "E"});
    five->setColumnHidden(1, true);
    EXPECT_TRUE(store.restore_table("t", *five));
    EXPECT_EQ(five->horizontalHeader()->visualIndex(0), 4);
    EXPECT_EQ(five->horizontalHeader()->sectionSize(0), 40);
    EXPECT_EQ(five->horizontalHeader()->visualIndex(1), 0);  // moved to 1 first, then pushed by the move of "a"
    EXPECT_EQ(five->horizontalHeader()->sectionSize(1), 55);
    EXPECT_FALSE(five->isColumnHidden(1));
}

TEST_F(PreferencesTest, SplittersTabsAndReset) {
    QSplitter splitter;
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(1000, 900);
    EXPECT_EQ(store.restore_splitter("main_chart_terminal", splitter, {780, 0}), (QList<int>{780, 1}));
    struct Case {
        QVariant stored;
        QList<int> expected;
    };
    for (const Case& c : {Case{QVariantList{500, 0}, {500, 1}}, Case{QVariantList{1, 2, 3}, {780, 140}},
                          Case{QStringList{"600", "x"}, {780, 140}}, Case{QStringLiteral("nonsense"), {780, 140}}}) {
        ini.setValue("splitters/s", c.stored);
        EXPECT_EQ(store.restore_splitter("s", splitter, {780, 140}), c.expected);
    }
    store.save_splitter("s", splitter);
    ini.sync();
    QSettings reread(ini.fileName(), QSettings::IniFormat);
    ProductionUISettings second(reread);
    EXPECT_EQ(second.restore_splitter("s", splitter, {1, 1}).size(), 2);

    QTabWidget empty;
    ini.setValue("tabs/terminal", 7);
    EXPECT_EQ(store.restore_tab("terminal", empty), 0);
    QTabWidget tabs;
    for (int i = 0; i < 3; ++i) {
        tabs.addTab(new QWidget, QString::number(i));
    }
    EXPECT_EQ(store.restore_tab("terminal", tabs), 2);
    EXPECT_EQ(tabs.currentIndex(), 2);
    ini.setValue("tabs/terminal", "x");
    EXPECT_EQ(store.restore_tab("terminal", tabs, 1), 1);
    tabs.setCurrentIndex(0);
    store.save_tab("terminal", tabs);
    EXPECT_EQ(store.restore_tab("terminal", tabs, 1), 0);

    store.reset();
    EXPECT_TRUE(ini.allKeys().isEmpty());
}

TEST_F(PreferencesTest, BoundTableWritesOnceAfterABurst) {
    auto table = make_table({"A", "B"});
    store.bind_table("news", *table);
    store.bind_table("news", *table);  // binding again still writes once
    for (int i = 0; i < 20; ++i) {
        table->horizontalHeader()->resizeSection(0, 50 + i);
    }
    EXPECT_FALSE(ini.contains("tables/news"));
    ASSERT_TRUE(test_support::wait_until([&] { return ini.contains("tables/news"); }));
    EXPECT_TRUE(ini.value("tables/news").toString().contains(R"("width":69)"));
}

TEST(ProductionUx, CopyingRowsAndEmptyState) {
    auto table = make_table({"A", "B", "C"}, 3);
    configure_production_table(*table, "history", true);
    QGuiApplication::clipboard()->setText("before");
    EXPECT_EQ(copy_selected_rows(*table), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    table->setColumnHidden(1, true);
    table->setItem(0, 2, nullptr);
    table->setCellWidget(0, 2, new QLabel("widget"));
    table->horizontalHeader()->moveSection(2, 0);  // copying keeps the logical order
    table->selectRow(2);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(copy_selected_rows(*table), "r0c0\twidget\nr2c0\tr2c2");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "r0c0\twidget\nr2c0\tr2c2");

    auto empty = make_table({"A"});
    configure_production_table(*empty, "journal");
    auto* state = new TableEmptyState(*empty);
    EXPECT_FALSE(state->label()->isVisibleTo(empty.get()));
    EXPECT_EQ(state->label()->accessibleName(), "Trade journal table empty state");
    state->show("No trades", "Close a trade to see it here");
    EXPECT_EQ(state->label()->text(), "No trades\nClose a trade to see it here");
    EXPECT_TRUE(state->label()->isVisibleTo(empty.get()));
    empty->resize(500, 300);
    empty->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(state->label()->geometry(), empty->viewport()->rect());
    state->hide();
    EXPECT_FALSE(state->label()->isVisibleTo(empty.get()));
    state->show("No trades");
    EXPECT_EQ(state->label()->text(), "No trades");

    auto filled = make_table({"A"}, 1);
    TableEmptyState filled_state(*filled);
    filled_state.show("Nothing");
    EXPECT_FALSE(filled_state.label()->isVisibleTo(filled.get()));
    delete filled_state.label();  // a label deleted under the filter is ignored
    filled->resize(300, 200);
    filled_state.show("Nothing");
}

}  // namespace
}  // namespace tav::ui
