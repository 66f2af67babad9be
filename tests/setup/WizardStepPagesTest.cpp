// The market, symbol and dataset steps as widgets on the offscreen platform,
// over an in-memory library and a temporary favourites file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/DatasetBrowserRow.hpp"
#include "setup/ui/DatasetPage.hpp"
#include "setup/ui/MarketPage.hpp"
#include "setup/ui/ReplayMarketCard.hpp"
#include "setup/ui/SymbolBrowserRow.hpp"
#include "setup/ui/SymbolPage.hpp"
#include "storage/DataRepository.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/TempFolder.hpp"
#include "storage/ovttick_importer.hpp"
#include "support/TextFit.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::setup_ui {
namespace {

namespace fs = std::filesystem;

class WizardStepPagesTest : public ::testing::Test {
protected:
    storage::MarketDatasetInfo add(std::string symbol, const std::string& file, std::string provider = "dukascopy",
                                   std::string updated = "2024-05-01T00:00:00Z", bool create = true) {
        storage::MarketDatasetInfo info;
        info.symbol = std::move(symbol);
        info.dataset_type = "candle";
        info.timeframe = "M1";
        info.path = (temp.path() / file).string();
        info.provider = std::move(provider);
        info.start_date = "2020-01-01";
        info.end_date = "2024-01-31";
        info.storage_bytes = 100;
        info.last_updated = std::move(updated);
        if (create) {
            std::ofstream(info.path) << "time,open,high,low,close,volume\n"
                                        "2020-01-01 00:00:00,1.1,1.2,1.0,1.15,5\n";
        }
        datasets.push_back(info);
        return info;
    }

    setup::WizardLibrarySource source() {
        return {[this] {
                    if (fail_listing) {
                        throw std::runtime_error("library unavailable");
                    }
                    return datasets;
                },
                {}};
    }
    //! The dataset step of a Forex symbol, shown at 1280 x 900 with the library listed.
    std::unique_ptr<DatasetPage> shown_dataset_page(const std::string& symbol) {
        context.selected_market = "Forex";
        context.selected_symbol = symbol;
        auto page = std::make_unique<DatasetPage>(context, source());
        page->resize(1280, 900);
        page->show();
        page->refresh_datasets();
        return page;
    }
    [[nodiscard]] QString favorites_file() const {
        return QString::fromStdString((temp.path() / "favorites.ini").string());
    }
    SymbolBrowserPreferences preferences() const { return SymbolBrowserPreferences(favorites_file()); }

    storage::testing::TempFolder temp;
    std::vector<storage::MarketDatasetInfo> datasets;
    bool fail_listing = false;
    setup::ReplaySetupContext context;
};

// --- Market step -------------------------------------------------------------------

TEST_F(WizardStepPagesTest, MarketCardsShowTheLibraryAndAChoiceWritesTheContext) {
    add("RELIANCE", "RELIANCE.csv");
    datasets.back().storage_bytes = 1536;
    datasets.back().market_id = "nse";
    add("EURUSD", "EURUSD.csv");
    add("GBPUSD", "GBPUSD.csv");
    MarketPage page(context, source());
    EXPECT_EQ(page.accessibleName(), "Replay setup market step");
    ASSERT_EQ(page.cards().size(), 5U);
    ReplayMarketCard& stocks = *page.card("Indian Stocks");
    EXPECT_EQ(stocks.count_label()->text(), "1 Dataset");
    EXPECT_EQ(stocks.storage_label()->text(), "1.5 KB");
    EXPECT_EQ(stocks.status_badge()->text(), "Downloaded");
    EXPECT_EQ(stocks.status_badge()->objectName(), "RecentBadgeSuccess");
    EXPECT_EQ(stocks.accessibleName(), "Market option: Indian Stocks");
    EXPECT_EQ(page.card("Forex")->count_label()->text(), "2 Datasets");
    ReplayMarketCard& futures = *page.card("Futures");
    EXPECT_EQ(futures.count_label()->text(), "0 Datasets");
    EXPECT_EQ(futures.storage_label()->text(), "0 B");
    EXPECT_EQ(futures.status_badge()->text(), "Not Downloaded");
    EXPECT_EQ(futures.status_badge()->objectName(), "RecentBadgeWarning");
    EXPECT_EQ(page.guidance_label()->text(),
              "You can download market data for any market from the Historical Data Manager.");

    QSignalSpy chosen(&page, &MarketStepPage::market_selected);
    QTest::mouseClick(&futures, Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.back().front().toString(), "Futures");
    EXPECT_EQ(context.selected_market, "Futures");
    EXPECT_TRUE(futures.is_selected());
    EXPECT_EQ(page.guidance_label()->text(), "Futures has no downloaded data yet. Open Historical Data Manager to "
                                             "download market data first.");

    // The same market again emits again but keeps a currency the user changed.
    context.account_currency = "EUR";
    QTest::mouseClick(&futures, Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(context.account_currency, "EUR");

    stocks.setFocus();
    QTest::keyClick(&stocks, Qt::Key_Space);
    EXPECT_EQ(chosen.count(), 3);
    EXPECT_EQ(context.selected_market, "Indian Stocks");
    EXPECT_NE(context.account_currency, "EUR") << "a new market brings its own currency";
    EXPECT_FALSE(context.trading_product_id.empty());
    EXPECT_FALSE(futures.is_selected());
    EXPECT_EQ(page.guidance_label()->text(),
              "Indian Stocks data is available. Continue to choose a symbol in the next step.");

    page.select_market("Crypto");
    EXPECT_EQ(chosen.count(), 3);
    EXPECT_EQ(context.selected_market, "Indian Stocks");
}

TEST_F(WizardStepPagesTest, MarketRefreshMarksTheContextsMarketSilentlyAndSurvivesAFailingLibrary) {
    add("EURUSD", "EURUSD.csv");
    context.selected_market = "Forex";
    MarketPage page(context, source());
    EXPECT_TRUE(page.card("Forex")->is_selected());
    EXPECT_EQ(page.guidance_label()->text(),
              "Forex data is available. Continue to choose a symbol in the next step.");
    QSignalSpy chosen(&page, &MarketStepPage::market_selected);
    fail_listing = true;
    page.refresh_market_state();
    EXPECT_EQ(chosen.count(), 0);
    for (ReplayMarketCard* card : page.cards()) {
        EXPECT_EQ(card->count_label()->text(), "0 Datasets");
        EXPECT_EQ(card->status_badge()->text(), "Not Downloaded");
    }
    EXPECT_EQ(page.guidance_label()->text(), "Forex has no downloaded data yet. Open Historical Data Manager to "
                                             "download market data first.");
}

TEST_F(WizardStepPagesTest, MarketColumnsAndDensity) {
    MarketPage page(context, source());
    const auto position = [&page](int card) {
        int row = 0;
        int column = 0;
        int row_span = 0;
        int column_span = 0;
        QGridLayout& grid = *page.card_grid();
        grid.getItemPosition(grid.indexOf(page.cards()[static_cast<std::size_t>(card)]), &row, &column, &row_span,
                             &column_span);
        return std::pair(row, column);
    };
    EXPECT_EQ(position(3), std::pair(1, 1)) << "two columns at first";
    page.set_market_columns(4);
    for (int card = 0; card < 4; ++card) {
        EXPECT_EQ(position(card), std::pair(0, card));
    }
    page.set_market_columns(1);
    for (int card = 0; card < 4; ++card) {
        EXPECT_EQ(position(card), std::pair(card, 0));
    }
    page.set_responsive_density(true);
    ReplayMarketCard& card = *page.cards().front();
    EXPECT_EQ(card.property("responsiveDensity").toString(), "compact");
    EXPECT_EQ(card.icon_label()->size(), QSize(56, 56));
    EXPECT_EQ(card.radio_mark()->size(), QSize(18, 18));
    EXPECT_EQ(page.card_grid()->spacing(), 12);
    page.set_responsive_density(false);
    EXPECT_EQ(card.property("responsiveDensity").toString(), "comfortable");
    EXPECT_EQ(card.icon_label()->size(), QSize(84, 84));
}

// --- Symbol step -------------------------------------------------------------------

TEST_F(WizardStepPagesTest, SymbolListFollowsSearchAndSelection) {
    add("EURUSD", "EURUSD_M1.csv", "alpha");
    add("EURUSD", "EURUSD_ticks.vaza", "zeta");
    add("GBPUSD", "GBPUSD_M1.csv");
    add("RELIANCE", "RELIANCE_M1.csv");
    datasets.back().market_id = "nse";
    context.selected_market = "Forex";
    SymbolPage page(context, source(), preferences());
    QSignalSpy chosen(&page, &SymbolStepPage::symbol_selected);
    page.refresh_symbols();
    ASSERT_EQ(page.records().size(), 2U);
    EXPECT_TRUE(page.has_records());
    EXPECT_EQ(page.list()->count(), 2);
    EXPECT_EQ(page.subtitle_label()->text(), "Select a symbol from Forex.");
    EXPECT_EQ(context.selected_symbol, "EURUSD");
    EXPECT_EQ(chosen.count(), 0) << "the page's own first pick is silent";
    EXPECT_TRUE(page.row("EURUSD")->property("selected").toBool());
    EXPECT_FALSE(page.row("GBPUSD")->property("selected").toBool());
    EXPECT_EQ(page.row("EURUSD")->providers_label()->text(), "alpha, zeta");
    EXPECT_EQ(page.row("EURUSD")->source_badge()->text(), "CSV");
    EXPECT_EQ(page.detail_text("Ticker"), "EURUSD");
    EXPECT_EQ(page.detail_text("Provider"), "alpha, zeta");
    EXPECT_EQ(page.detail_text("Source"), "CSV, VAZA");
    EXPECT_EQ(page.detail_text("Datasets"), "2 Available");
    EXPECT_EQ(page.detail_text("Coverage"), "2020-2024");
    EXPECT_EQ(page.detail_text("Full Name"), "") << "unknown fields stay hidden";
    EXPECT_EQ(page.detail_text("Trading Currency"), "");

    // A search that hides the selection picks the first remaining symbol silently...
    page.search_field()->setText("gbp");
    EXPECT_EQ(context.selected_symbol, "GBPUSD");
    EXPECT_EQ(chosen.count(), 0);
    // ...and one that hides everything says so.
    page.search_field()->setText("zzz");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.back().front().toString(), "");
    EXPECT_EQ(context.selected_symbol, "");
    EXPECT_TRUE(page.list()->isHidden());
    EXPECT_FALSE(page.empty_state_buttons()->isHidden());
    EXPECT_EQ(page.empty_state_label()->text(),
              "No downloaded Forex symbols are available yet. Open Historical Data Manager to download or verify data.");
    EXPECT_EQ(page.detail_text("Ticker"), "");

    page.search_field()->clear();
    QTest::mouseClick(page.row("GBPUSD"), Qt::LeftButton);
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(context.selected_symbol, "GBPUSD");
    EXPECT_EQ(page.list()->currentItem()->data(Qt::UserRole).toString(), "GBPUSD");
    QSignalSpy proceed(&page, &SymbolStepPage::proceed_requested);
    emit page.list()->itemDoubleClicked(page.list()->currentItem());
    EXPECT_EQ(proceed.count(), 1);
}

TEST_F(WizardStepPagesTest, AFileThatHoldsNoCandleIsNeverReplayReadyAndACopiedOneIsALocalFile) {
    // A real library: a pair copied in by hand, and a pair file with another file's header.
    storage::DataRepository repository(storage::testing::settings_on(temp.path() / "app"));
    storage::testing::write_file(repository.candle_folder() / "EURUSD_2024-01-02_2024-01-02_M1.csv",
                                 "time,open,high,low,close,volume\n2024-01-02 00:00:00,1.1,1.2,1.0,1.15,5\n");
    storage::testing::write_file(repository.candle_folder() / "GBPUSD_2019-01-01_2019-12-31_M1.csv",
                                 "date,price\n2019-03-04,1.27\n2019-07-08,1.28\n");
    context.selected_market = "Forex";
    SymbolPage page(context, setup::WizardLibrarySource::of(repository), preferences());
    page.refresh_symbols();
    ASSERT_NE(page.row("GBPUSD"), nullptr);
    EXPECT_TRUE(page.row("GBPUSD")->ready_badge() == nullptr || page.row("GBPUSD")->ready_badge()->isHidden() ||
                page.row("GBPUSD")->ready_badge()->text().isEmpty())
        << page.row("GBPUSD")->ready_badge()->text().toStdString();
    QTest::mouseClick(page.row("GBPUSD"), Qt::LeftButton);
    EXPECT_EQ(page.detail_text("Coverage"), "");
    ASSERT_NE(page.row("EURUSD"), nullptr);
    EXPECT_EQ(page.row("EURUSD")->ready_badge()->text(), "Replay Ready");
    EXPECT_EQ(page.row("EURUSD")->providers_label()->text(), "Local file");
}

TEST_F(WizardStepPagesTest, WithoutAMarketEverySymbolIsListed) {
    add("EURUSD", "EURUSD_M1.csv");
    add("RELIANCE", "RELIANCE_M1.csv");
    datasets.back().market_id = "nse";
    SymbolPage page(context, source(), preferences());
    page.refresh_symbols();
    EXPECT_EQ(page.records().size(), 2U);
    EXPECT_EQ(page.subtitle_label()->text(), "Select a symbol from the selected market.");
    fail_listing = true;
    page.refresh_symbols();
    EXPECT_FALSE(page.has_records());
    EXPECT_EQ(page.empty_state_label()->text(), "Choose a market first to browse downloaded symbols.");
}

TEST_F(WizardStepPagesTest, FavouritesPersistAndReorderOnlyWhenTheyMatter) {
    add("AUDUSD", "AUDUSD_M1.csv");
    add("EURUSD", "EURUSD_M1.csv");
    add("GBPUSD", "GBPUSD_M1.csv");
    context.selected_market = "Forex";
    {
        SymbolPage page(context, source(), preferences());
        page.refresh_symbols();
        page.favorites_button()->setChecked(true);
        EXPECT_TRUE(page.list()->isHidden());
        EXPECT_FALSE(page.empty_state_buttons()->isHidden());
        EXPECT_EQ(page.empty_state_label()->text(), "No favorite symbols are available for this market yet. Clear "
                                                    "Favorites or mark a downloaded symbol as a favorite.");
        page.favorites_button()->setChecked(false);
        EXPECT_EQ(page.list()->count(), 3);

        // Under "Alphabetical" a toggle only changes the star.
        SymbolBrowserRow* row = page.row("GBPUSD");
        QTest::mouseClick(row->star_button(), Qt::LeftButton);
        EXPECT_EQ(page.row("GBPUSD"), row);
        EXPECT_EQ(row->star_button()->text(), QString::fromUtf8("\u2605"));
        EXPECT_EQ(row->star_button()->toolTip(), "Remove from favorites");
        EXPECT_TRUE(row->star_button()->property("favorite").toBool());
        EXPECT_EQ(page.list()->item(2)->data(Qt::UserRole).toString(), "GBPUSD");

        // Under "Favorites First" the list is rebuilt with the favourite on top.
        page.sort_combo()->setCurrentText("Favorites First");
        EXPECT_EQ(page.list()->item(0)->data(Qt::UserRole).toString(), "GBPUSD");
        page.toggle_favorite("EURUSD");
        EXPECT_EQ(page.list()->item(0)->data(Qt::UserRole).toString(), "EURUSD");
        EXPECT_EQ(page.list()->item(1)->data(Qt::UserRole).toString(), "GBPUSD");
        page.toggle_favorite("EURUSD");
        EXPECT_EQ(page.list()->item(0)->data(Qt::UserRole).toString(), "GBPUSD");
    }
    // A later wizard sees the favourite, stored as one sorted key list.
    EXPECT_EQ(preferences().favorite_keys(), (std::set<std::string>{"Forex::GBPUSD"}));
    SymbolPage later(context, source(), preferences());
    later.refresh_symbols();
    EXPECT_TRUE(later.row("GBPUSD")->record().favorite);
    EXPECT_FALSE(later.row("EURUSD")->record().favorite);

    SymbolBrowserPreferences store = preferences();
    EXPECT_TRUE(store.toggle_favorite("", "EURUSD"));
    EXPECT_TRUE(store.is_favorite("", "EURUSD"));
    EXPECT_EQ(QSettings(favorites_file(), QSettings::IniFormat).value("favorites").toStringList(),
              (QStringList{"Any::EURUSD", "Forex::GBPUSD"}));
    {
        QSettings single(favorites_file(), QSettings::IniFormat);
        single.setValue("favorites", QStringLiteral("Forex::EURUSD"));
    }
    EXPECT_EQ(store.favorite_keys(), (std::set<std::string>{"Forex::EURUSD"}));
    {
        QSettings empty(favorites_file(), QSettings::IniFormat);
        empty.setValue("favorites", QString());
    }
    EXPECT_TRUE(store.favorite_keys().empty());
}

TEST_F(WizardStepPagesTest, TheSearchFieldKeepsTheFocusWhileTheUserTypes) {
    for (const char* symbol : {"AUDUSD", "EURUSD", "GBPUSD", "USDJPY", "EURJPY"}) {
        add(symbol, std::string(symbol) + "_M1.csv");
    }
    context.selected_market = "Forex";
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new SymbolPage(context, source(), preferences());
    layout->addWidget(page);
    window.resize(1100, 700);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    if (QApplication::activeWindow() != &window) {
        GTEST_SKIP() << "the platform gave the test window no keyboard focus";
    }
    page->refresh_symbols();
    ASSERT_TRUE(test_support::wait_until([&] { return page->search_field()->hasFocus(); }))
        << "a refresh puts the cursor in the search field; focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
        << " active " << QApplication::activeWindow();

    int previous_count = page->list()->count();
    bool list_changed = false;
    for (const char key : std::string("jpy")) {
        QTest::keyClick(page->search_field(), key);
        QApplication::processEvents();
        EXPECT_TRUE(page->search_field()->hasFocus()) << "after typing " << key;
        list_changed = list_changed || page->list()->count() != previous_count;
        previous_count = page->list()->count();
    }
    EXPECT_TRUE(list_changed);
    EXPECT_EQ(page->search_field()->text(), "jpy");
    EXPECT_EQ(page->list()->count(), 2);
    EXPECT_EQ(context.selected_symbol, "EURJPY");

    // Escape clears the search, then leaves it for the list; Ctrl+F comes back selecting all.
    QTest::keyClick(page->search_field(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(page->search_field()->text(), "");
    EXPECT_TRUE(page->search_field()->hasFocus());
    QTest::keyClick(page->search_field(), Qt::Key_Escape);
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == page->list() || page->list()->isAncestorOf(focused)) << "the focus moves into the list";
    page->search_field()->setText("usd");
    QTest::keyClick(page->list(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(page->search_field()->hasFocus());
    EXPECT_EQ(page->search_field()->selectedText(), "usd");
}

// --- Dataset step ------------------------------------------------------------------

TEST_F(WizardStepPagesTest, DatasetListHealthFiltersAndSelection) {
    add("EURUSD", "EURUSD_a.csv", "alpha", "2024-05-01T00:00:00Z");
    add("EURUSD", "EURUSD_b.vaza", "beta", "2024-06-01T00:00:00Z");
    add("EURUSD", "EURUSD_gone.csv", "alpha", "2024-04-01T00:00:00Z", false);
    add("GBPUSD", "GBPUSD_c.csv");
    datasets[1].dataset_type = "candle";
    context.selected_market = "Forex";
    context.selected_symbol = "EURUSD";
    DatasetPage page(context, source());
    QSignalSpy chosen(&page, &DatasetStepPage::dataset_selected);
    page.refresh_datasets();
    ASSERT_EQ(page.records().size(), 3U);
    EXPECT_EQ(page.subtitle_label()->text(), "Select a replay dataset for EURUSD.");
    const QString a = QString::fromStdString(datasets[0].path);
    const QString b = QString::fromStdString(datasets[1].path);
    const QString gone = QString::fromStdString(datasets[2].path);
    EXPECT_EQ(page.listed_paths(), (QStringList{b, a, gone})) << "newest first";
    EXPECT_EQ(context.selected_dataset_path, b.toStdString());
    EXPECT_TRUE(context.selected_dataset_ready);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(page.detail_text("Storage Type"), "VAZA");
    EXPECT_EQ(page.detail_text("Last Verified"), "Not available");
    EXPECT_EQ(page.row(b)->meta_label()->text(), "Resolution: M1    Coverage: 2020-2024    Size: 100 B");
    EXPECT_FALSE(page.verified_only()->isEnabled());

    QStringList providers;
    for (int index = 0; index < page.provider_filter()->count(); ++index) {
        providers << page.provider_filter()->itemText(index);
    }
    EXPECT_EQ(providers, (QStringList{"All Providers", "alpha", "beta"}));

    // The vanished file is listed, selectable and never ready.
    QTest::mouseClick(page.row(gone), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(context.selected_dataset_path, gone.toStdString());
    EXPECT_FALSE(context.selected_dataset_ready);
    EXPECT_EQ(page.row(gone)->readiness_badge()->text(), "Incomplete");
    EXPECT_EQ(page.row(gone)->readiness_badge()->objectName(), "DatasetBadgeWarning");
    EXPECT_EQ(page.detail_text("Verification Summary"), "Error");
    EXPECT_EQ(page.detail_text("Replay Compatibility"), "Not ready for replay");
    EXPECT_EQ(page.detail_text("Notes"), "Dataset file is not available.");
    QSignalSpy proceed(&page, &DatasetStepPage::proceed_requested);
    emit page.list()->itemDoubleClicked(page.list()->currentItem());
    EXPECT_EQ(proceed.count(), 0);

    // Filtering the selection away picks the first remaining dataset silently.
    const auto emitted = chosen.count();
    page.provider_filter()->setCurrentText("beta");
    EXPECT_EQ(page.listed_paths(), (QStringList{b}));
    EXPECT_EQ(context.selected_dataset_path, b.toStdString());
    EXPECT_TRUE(context.selected_dataset_ready);
    EXPECT_EQ(chosen.count(), emitted);
    emit page.list()->itemDoubleClicked(page.list()->currentItem());
    EXPECT_EQ(proceed.count(), 1);

    // A provider that is gone after a refresh falls back to every provider.
    datasets.erase(datasets.begin() + 1);
    page.refresh_datasets();
    EXPECT_EQ(page.provider_filter()->currentText(), "All Providers");
    EXPECT_EQ(page.listed_paths(), (QStringList{a, gone}));

    page.sort_combo()->setCurrentText("Oldest First");
    EXPECT_EQ(page.listed_paths(), (QStringList{gone, a}));
    page.search_field()->setText("  2020-01-01 TO ");
    EXPECT_EQ(page.listed_paths().size(), 2);

    // No symbol: every dataset of the market.
    context.selected_symbol.clear();
    page.search_field()->clear();
    page.refresh_datasets();
    EXPECT_EQ(page.records().size(), 3U);
    EXPECT_EQ(page.subtitle_label()->text(), "Select a replay dataset for the selected symbol.");
}

TEST_F(WizardStepPagesTest, ALongFileNameInTheDetailsWrapsInsideThePanel) {
    // A name with no space to wrap at, wider than the whole details panel.
    const std::string name = "EURUSD_2019-02-04_2019-02-05_dukascopy_bid_ask_candles_M1_copy_from_old_machine.csv";
    add("EURUSD", name);
    std::ofstream(datasets[0].path, std::ios::app) << "not a row\n2020-01-01 00:01:00,1.1,1.2,1.0,1.15,5\n";
    const auto shown = shown_dataset_page("EURUSD");
    DatasetPage& page = *shown;
    QApplication::processEvents();

    EXPECT_EQ(page.detail_text("Notes").toStdString(), name + ": 1 unreadable row skipped; the first is line 3.");
    QWidget* panel = page.findChild<QWidget*>(QStringLiteral("WizardDetailsPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(test_support::clipped_texts(*panel).join("\n").toStdString(), "");
    if (const char* folder = std::getenv("TAV_WORKSPACE_SHOTS")) {
        page.grab().save(QString::fromUtf8(folder) + "/dataset_details_long_name.png");
    }
}

TEST_F(WizardStepPagesTest, ATickCsvWhoseReplayFileRoundedItsVolumesSaysSoInTheDetails) {
    // A tick CSV with fractional volumes, and the replay file an earlier
    // version made beside it, which kept them as whole units.
    storage::MarketDatasetInfo ticks = add("EURUSD", "EURUSD_2024-01-02_2024-01-02_ticks.csv");
    datasets.back().dataset_type = "tick";
    datasets.back().timeframe = "Tick";
    std::ofstream(ticks.path) << "timestamp,bid,ask,volume\n2024-01-02T00:00:00Z,1.1,1.2,0.4\n"
                                 "2024-01-02T00:00:01Z,1.1,1.2,0.25\n";
    storage::ImportOptions old_options("EURUSD", "Legacy CSV", 100000);
    old_options.volume_semantics = "source-defined tick volume; fractional volumes rounded half-up to whole units on 2 rows";
    const fs::path replay_file = fs::path(ticks.path).replace_extension(".ovttick");
    std::ofstream(temp.path() / "whole.csv") << "timestamp,bid,ask,volume\n2024-01-02T00:00:00Z,1.1,1.2,0\n";
    (void)storage::CSVToOVTTICKImporter().import_csv(temp.path() / "whole.csv", replay_file, old_options);
    const auto shown = shown_dataset_page("EURUSD");
    DatasetPage& page = *shown;
    const QString path = QString::fromStdString(ticks.path);
    ASSERT_NE(page.row(path), nullptr);
    QTest::mouseClick(page.row(path), Qt::LeftButton);
    EXPECT_EQ(page.detail_text("Notes").toStdString(),
              "The replay file EURUSD_2024-01-02_2024-01-02_ticks.ovttick holds this file's fractional volumes rounded "
              "to whole units (2 rows); delete it and "
              "EURUSD_2024-01-02_2024-01-02_ticks.ovtindex and the next tick replay rebuilds them with their decimals.");
    EXPECT_EQ(page.detail_text("Verification Summary"), "Notice");
}

TEST_F(WizardStepPagesTest, AnEmptyLibraryExplainsWhatToChooseAndClearsTheSelection) {
    struct Case {
        std::string market;
        std::string symbol;
        const char* text;
    };
    for (const Case& c : {Case{"Forex", "EURUSD",
                               "No replay-ready datasets were found for EURUSD. Open Historical Data Manager to "
                               "download, verify or repair data."},
                          Case{"Forex", "", "Choose a symbol before selecting a dataset."},
                          Case{"", "", "Choose a market and symbol before selecting a dataset."}}) {
        fail_listing = true;
        context.selected_market = c.market;
        context.selected_symbol = c.symbol;
        context.selected_dataset_path = "/old/choice.csv";
        context.selected_dataset_ready = true;
        DatasetPage page(context, source());
        QSignalSpy chosen(&page, &DatasetStepPage::dataset_selected);
        page.refresh_datasets();
        EXPECT_EQ(page.empty_state_label()->text(), c.text);
        EXPECT_TRUE(page.list()->isHidden());
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.back().front().toString(), "");
        EXPECT_EQ(context.selected_dataset_path, "");
        EXPECT_FALSE(context.selected_dataset_ready);
        EXPECT_EQ(page.detail_text("Dataset Name"), "Not available");
        const auto buttons = page.findChildren<QPushButton*>();
        const auto visible = std::count_if(buttons.begin(), buttons.end(),
                                           [&page](QPushButton* button) { return !button->isHidden(); });
        EXPECT_EQ(visible, 3);
    }
}

}  // namespace
}  // namespace tav::setup_ui
