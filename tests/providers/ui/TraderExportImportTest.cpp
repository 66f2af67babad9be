// The exports traders really have, imported through the Historical Data
// Manager as a hand does it: a MetaTrader 5 "Export Bars" file, a MetaTrader 4
// History Center file, a day-first "Gmt time" export and MetaTrader 5 tick
// exports with every side written or only the side that changed. The window
// runs on its own event loop; the confirmation and the wizard are run modally
// by Qt and their buttons, fields and lists are worked by mouse and keys. What
// the library then holds is read back value for value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QWizard>

#include "core/IsoTime.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/ui/CSVImportMappingWizard.hpp"
#include "providers/ui/HandDriving.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ImportWindowTestSupport.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/VazaTestSupport.hpp"
#include "support/CandleFile.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

namespace fs = std::filesystem;
using tav::providers::ui::testing::hand_choose;
using tav::providers::ui::testing::hand_click;
using tav::providers::ui::testing::hand_retype;
using tav::providers::ui::testing::hand_type;
using tav::providers::ui::testing::HandDialogs;
using tav::providers::ui::testing::ImportNotifier;

template <class W>
W* named(QWidget& parent, const QString& accessible_name) {
    for (W* widget : parent.findChildren<W*>()) {
        if (widget->accessibleName() == accessible_name) return widget;
    }
    return nullptr;
}

//! The confirmation's card: each caption (upper case) and its value as shown.
std::map<QString, QString> card_fields(QDialog& dialog) {
    std::map<QString, QString> fields;
    auto* card = dialog.findChild<QWidget*>(QStringLiteral("detailsCard"));
    if (card == nullptr || card->layout() == nullptr) return fields;
    QLayout* grid = card->layout();
    for (int i = 0; i < grid->count(); ++i) {
        QLayout* cell = grid->itemAt(i)->layout();
        if (cell == nullptr || cell->count() < 2) continue;
        auto* caption = qobject_cast<QLabel*>(cell->itemAt(0)->widget());
        QWidget* value = cell->itemAt(1)->widget();
        if (caption == nullptr || value == nullptr) continue;
        if (auto* label = qobject_cast<QLabel*>(value)) fields[caption->text()] = label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(value)) fields[caption->text()] = edit->text();
        if (auto* combo = qobject_cast<QComboBox*>(value)) fields[caption->text()] = combo->currentText();
    }
    return fields;
}

struct Bar {
    std::string time;  // UTC, "YYYY-MM-DDTHH:MM"
    double open, high, low, close, volume;
};

//! The six bars every bar fixture holds (EURUSD from 00:00 of 2019-02-04 in
//! the file's own clock, which `first_hour` gives in UTC), the tick counts as volume.
std::vector<Bar> fixture_bars(const std::string& first_hour = "2019-02-04T00") {
    const double bars[6][5] = {{1.14551, 1.14578, 1.14545, 1.14572, 87}, {1.14572, 1.14590, 1.14566, 1.14583, 64},
                               {1.14583, 1.14585, 1.14560, 1.14562, 71}, {1.14562, 1.14571, 1.14549, 1.14555, 58},
                               {1.14555, 1.14569, 1.14551, 1.14566, 49}, {1.14566, 1.14580, 1.14562, 1.14577, 53}};
    std::vector<Bar> out;
    for (int m = 0; m < 6; ++m) {
        out.push_back({first_hour + ":0" + std::to_string(m), bars[m][0], bars[m][1], bars[m][2], bars[m][3],
                       bars[m][4]});
    }
    return out;
}

//! The same bars as the "Gmt time" export writes them: its volume in lots.
std::vector<Bar> gmt_export_bars() {
    std::vector<Bar> bars = fixture_bars();
    const double lots[6] = {312.45, 205.1, 250.9, 188.37, 142.6, 171.02};
    for (std::size_t i = 0; i < bars.size(); ++i) bars[i].volume = lots[i];
    return bars;
}

class TraderExportImportTest : public storage::testing::RepositoryTest {
protected:
    TraderExportImportTest()
        : geometry(QString::fromStdString((temp.path() / "geometry.ini").string()), QSettings::IniFormat) {
        window = tav::providers::ui::testing::import_window(repository, notifier, dialogs, geometry, temp.path());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~TraderExportImportTest() override {
        EXPECT_TRUE(test_support::wait_until([this] { return !window->has_running_work(); }));
    }

    //! Imports a fixture (copied under `name`, else its own) from the Imports tab's CSV Import.
    void import_fixture(const std::string& fixture, const std::string& name = {}) {
        const fs::path source = imports::testing::import_fixture(fixture);
        const fs::path copy = files.path() / (name.empty() ? fixture : name);
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        dialogs->files.push_back(QString::fromStdString(copy.string()));
        QTabBar* tabs = window->tabs->tabBar();
        hand_click(*tabs, tabs->tabRect(3).center());
        hand_click(*window->csv_import_button);
    }
    bool wait_for_box(const QString& prefix) {
        return test_support::wait_until([&] {
            return std::any_of(notifier->boxes.begin(), notifier->boxes.end(),
                               [&](const QString& box) { return box.startsWith(prefix); });
        });
    }
    [[nodiscard]] QString box(const QString& prefix) const {
        for (const QString& text : notifier->boxes) {
            if (text.startsWith(prefix)) return text;
        }
        return {};
    }
    //! The import's completion box, with its informative lines.
    [[nodiscard]] QString completion_text() const {
        for (const ActionMessage& message : notifier->actions) {
            if (message.title == "Import Completed") return message.text + "\n" + message.informative_text;
        }
        return {};
    }
    bool import_done() {
        const bool done = wait_for_box("Import Completed");
        EXPECT_TRUE(done) << notifier->boxes.join("\n").toStdString();
        return done && test_support::wait_until([&] { return !window->has_running_work(); });
    }
    //! The hand for the confirmation: its card is kept, then Import is clicked.
    std::function<void(QDialog&)> confirm_and_import(std::map<QString, QString>& shown) {
        return [&shown](QDialog& dialog) {
            if (qobject_cast<ImportConfirmationDialog*>(&dialog) == nullptr) return;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            shown = card_fields(dialog);
            hand_click(*dialog.findChild<QPushButton*>(QStringLiteral("importButton")));
        };
    }

    //! The library's dataset of a symbol and kind ("tick", "candle") from `provider` (any when empty).
    [[nodiscard]] std::optional<storage::MarketDatasetInfo> dataset(const std::string& symbol, const std::string& type,
                                                                   const std::string& provider = {}) {
        for (const auto& info : repository.downloaded_datasets()) {
            if (info.symbol == symbol && info.dataset_type == type && (provider.empty() || info.provider == provider)) {
                return info;
            }
        }
        return std::nullopt;
    }
    //! The stored candles of a dataset against `bars`, value for value.
    void expect_candles(const storage::MarketDatasetInfo& info, const std::vector<Bar>& bars) {
        const auto rows = storage::DataRepository::read_existing_candle_rows(info.path);
        ASSERT_EQ(rows.size(), bars.size()) << info.path;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(core::format_iso_utc(rows[i].timestamp.utc(), core::IsoPrecision::SECONDS).substr(0, 16),
                      bars[i].time);
            EXPECT_DOUBLE_EQ(std::stod(rows[i].open), bars[i].open) << i;
            EXPECT_DOUBLE_EQ(std::stod(rows[i].high), bars[i].high) << i;
            EXPECT_DOUBLE_EQ(std::stod(rows[i].low), bars[i].low) << i;
            EXPECT_DOUBLE_EQ(std::stod(rows[i].close), bars[i].close) << i;
            ASSERT_TRUE(rows[i].volume.has_value());
            EXPECT_DOUBLE_EQ(std::stod(*rows[i].volume), bars[i].volume) << i;
        }
    }

    imports::testing::ImportTempFolder files;
    QSettings geometry;
    std::shared_ptr<ImportNotifier> notifier = std::make_shared<ImportNotifier>();
    std::shared_ptr<HandDialogs> dialogs = std::make_shared<HandDialogs>();
    std::unique_ptr<MarketDataManagerDialog> window;
};

TEST_F(TraderExportImportTest, BarExportsAreConfirmedWithTheZoneAndVolumeTheyMeanAndImportedBarForBar) {
    const struct {
        const char* fixture;
        const char* symbol;
        //! The quick question's answer; none for a file that says its zone.
        const char* zone;
        const char* volume;
        std::vector<Bar> bars;
    } cases[] = {
        // The time column names its zone and the dates are day-first: no question, no wizard.
        {"EURUSD_Candlestick_1_M_BID_04.02.2019-04.02.2019.csv", "EURUSD", nullptr, "Volume", gmt_export_bars()},
        // <VOL> is 0 for a currency pair; <TICKVOL> counts its ticks.
        {"EURUSD_M1_201902040000_201902040005.csv", "GBPUSD", "UTC",
         "<TICKVOL> (tick counts; <VOL> holds no volume)", fixture_bars()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::map<QString, QString> shown;
        bool wizard = false;
        dialogs->hand = [&, confirm = confirm_and_import(shown)](QDialog& dialog) {
            wizard = wizard || qobject_cast<QWizard*>(&dialog) != nullptr;
            confirm(dialog);
        };
        dialogs->asked.clear();
        if (c.zone != nullptr) dialogs->zones = {QString::fromUtf8(c.zone)};
        // Named for the symbol it is filed under, so the two are two datasets.
        std::string name = c.fixture;
        name.replace(0, 6, c.symbol);
        import_fixture(c.fixture, name);
        ASSERT_TRUE(import_done());

        EXPECT_EQ(dialogs->asked, c.zone != nullptr ? QStringList{"Import Timezone"} : QStringList{});
        EXPECT_FALSE(wizard);
        EXPECT_EQ(shown["SYMBOL"], c.symbol);
        EXPECT_EQ(shown["TIMEZONE"], "UTC");
        EXPECT_EQ(shown["TIMEFRAME"], "1 Minute");
        EXPECT_EQ(shown["DATE RANGE"], "04 Feb 2019");
        EXPECT_EQ(shown["VOLUME"], c.volume);
        const auto stored = dataset(c.symbol, "candle", "csv");
        ASSERT_TRUE(stored);
        expect_candles(*stored, c.bars);
    }
}

TEST_F(TraderExportImportTest, TheWizardImportsWhatItsPreviewReadsAndAsksBeforeASecondDatasetOfTheSameDays) {
    // A Dukascopy download of the same day's candles is in the library already.
    const fs::path downloaded = repository.candle_folder() / "EURUSD_2019-02-04_2019-02-04_M1.csv";
    test_support::write_candle_file(downloaded,
                                    test_support::daily_rows({"2019-02-04"}, "1.1455", "1.1458", "1.1454", "1.1457"));
    (void)repository.write_dataset_metadata("candle", downloaded, "EURUSD", "M1", storage::testing::at("2019-02-04T00:00"),
                                            storage::testing::at("2019-02-04T00:00"), "dukascopy");
    window->refresh_symbols();
    const auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string held_bytes = bytes(downloaded);
    // The same export with a time column detection does not know.
    const std::string text = [] {
        std::ifstream in(imports::testing::import_fixture("EURUSD_Candlestick_1_M_BID_04.02.2019-04.02.2019.csv"));
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return "Bar time" + all.substr(std::string("Gmt time").size());
    }();
    dialogs->files.push_back(QString::fromStdString(files.write("EURUSD_M1_bars.csv", text).string()));

    QString banner_after_zone;
    QString banner_after_order;
    QString summary;
    bool import_enabled = false;
    bool finished = false;
    dialogs->hand = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<QWizard*>(&dialog);
        if (wizard == nullptr) return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
        const auto next = [&] { hand_click(*wizard->button(QWizard::NextButton)); };
        const auto banner = [&] {
            for (auto* label : wizard->currentPage()->findChildren<QLabel*>(QStringLiteral("inlineValidation"))) {
                return label->text();
            }
            return QString();
        };
        next();  // Column Mapping
        QComboBox* timestamp = named<QComboBox>(*wizard, "Map Timestamp / Date");
        ASSERT_NE(timestamp, nullptr);
        hand_choose(*timestamp, "Bar time");
        next();  // Timestamp Settings
        QComboBox* zone = named<QComboBox>(*wizard, "Source timezone");
        ASSERT_NE(zone, nullptr);
        hand_click(*zone->lineEdit());
        hand_type(*zone, "UTC");
        banner_after_zone = banner();
        hand_choose(*named<QComboBox>(*wizard, "Date order"), "Day-Month-Year");
        banner_after_order = banner();
        for (int page = 0; page < 4; ++page) next();  // Instrument, Preview, Profile, Confirm
        if (auto* label = named<QLabel>(*wizard, "Import summary")) summary = label->text();
        QAbstractButton* import = wizard->button(QWizard::FinishButton);
        import_enabled = import->isEnabled();
        if (import_enabled) hand_click(*import);
        finished = test_support::wait_until([&] { return !wizard->isVisible(); });
    };
    notifier->answers = {true};
    QTabBar* tabs = window->tabs->tabBar();
    hand_click(*tabs, tabs->tabRect(3).center());
    hand_click(*window->csv_import_button);
    ASSERT_TRUE(import_done());

    EXPECT_EQ(banner_after_zone, "Ready");
    EXPECT_EQ(banner_after_order, "Ready");
    EXPECT_TRUE(summary.contains("Dates: 2019-02-04 00:00:00 to 2019-02-04 00:05:00")) << summary.toStdString();
    EXPECT_TRUE(import_enabled);
    EXPECT_TRUE(finished);
    // The question the one-click road asks, before anything is stored.
    EXPECT_TRUE(box("Second Dataset").contains("(dukascopy)")) << notifier->boxes.join("\n").toStdString();
    const auto stored = dataset("EURUSD", "candle", "csv");
    ASSERT_TRUE(stored);
    expect_candles(*stored, gmt_export_bars());
    EXPECT_EQ(bytes(downloaded), held_bytes);
}

TEST_F(TraderExportImportTest, AnMt5TickExportHoldsEveryTickWhetherItWritesBothSidesOrOnlyTheOneThatChanged) {
    const struct {
        const char* time;
        double bid;
        double ask;
    } ticks[] = {{"00:00:00.262", 1.14554, 1.14561}, {"00:00:01.371", 1.14555, 1.14561},
                 {"00:00:01.873", 1.14555, 1.14563}, {"00:00:02.114", 1.14553, 1.14562},
                 {"00:00:03.905", 1.14552, 1.14562}, {"00:00:05.017", 1.14552, 1.14560},
                 {"00:00:05.640", 1.14550, 1.14558}, {"00:00:07.233", 1.14551, 1.14558}};
    std::map<QString, QString> shown;
    dialogs->hand = confirm_and_import(shown);
    // The full export first, then the one that writes the changed side only
    // (over the same ticks: the replacement is asked for and granted).
    for (const char* fixture :
         {"EURUSD_201902040000_201902040001.csv", "EURUSD_201902040000_201902040001_changed_sides.csv"}) {
        SCOPED_TRACE(fixture);
        notifier->boxes.clear();
        notifier->actions.clear();
        notifier->answers = {true};
        dialogs->zones = {QStringLiteral("UTC")};
        import_fixture(fixture);
        ASSERT_TRUE(import_done());
        EXPECT_EQ(shown["TIMEFRAME"], "TICK");
        const auto stored = dataset("EURUSD", "tick", "csv");
        ASSERT_TRUE(stored);
        storage::OVTBinaryReader reader(stored->path);
        reader.open();
        const storage::VAZATickFrame frame = reader.read_ticks();
        ASSERT_EQ(frame.size(), std::size(ticks));
        for (std::size_t i = 0; i < frame.size(); ++i) {
            EXPECT_EQ(core::format_iso_utc(std::chrono::floor<core::Microseconds>(frame.time[i]),
                                           core::IsoPrecision::MILLISECONDS)
                          .substr(11, 12),
                      ticks[i].time);
            EXPECT_DOUBLE_EQ(frame.bid[i], ticks[i].bid) << i;
            EXPECT_DOUBLE_EQ(frame.ask[i], ticks[i].ask) << i;
        }
    }
    // Its first row quotes a bid before any ask was known: skipped, and said so, the row quoted on one line.
    EXPECT_TRUE(completion_text().contains("Rows stored: 8\nRows skipped: 1")) << completion_text().toStdString();
    EXPECT_TRUE(completion_text().contains("the first is row 1, which has no ask price and none quoted before it: "
                                           "2019.02.04\t00:00:00.105\t1.14553\t\t\t\t2."))
        << completion_text().toStdString();
    EXPECT_TRUE(box("Replace Existing Data").startsWith("Replace Existing Data: The library already holds EURUSD tick"))
        << notifier->boxes.join("\n").toStdString();
    // The browser lists a tick dataset without any bar length.
    const auto entry = std::find_if(window->library().manager_datasets.begin(),
                                    window->library().manager_datasets.end(),
                                    [](const auto& e) { return e.symbol_id == "EURUSD"; });
    ASSERT_NE(entry, window->library().manager_datasets.end());
    EXPECT_EQ(entry->dataset_name, "EURUSD tick");
}

TEST_F(TraderExportImportTest, AnImportOfTheDaysADownloadHoldsAsksFirstAndLeavesTheDownloadsFileAsItWas) {
    // Dukascopy ticks of 2019-02-04 under the very name the import would take.
    const fs::path downloaded = ticks() / "EURUSD_2019-02-04_2019-02-04_ticks.vaza";
    fs::create_directories(ticks());
    std::vector<storage::VAZATickRecord> records;
    for (std::int64_t second = 0; second < 3; ++second) {
        records.push_back({(1'549'238'400LL + second) * 1'000'000'000LL, 1.1455, 1.1456, 1.0});
    }
    core::Json metadata = storage::testing::valid_metadata(records);
    metadata["start_timestamp"] = "2019-02-04T00:00:00";
    metadata["end_timestamp"] = "2019-02-04T00:00:02";
    storage::testing::write_container(downloaded, metadata, {records});
    const auto held = storage::testing::read_bytes(downloaded);
    window->refresh_symbols();

    std::map<QString, QString> shown;
    dialogs->hand = confirm_and_import(shown);
    dialogs->zones = {QStringLiteral("UTC")};
    notifier->answers = {true};
    import_fixture("EURUSD_201902040000_201902040001.csv");
    ASSERT_TRUE(import_done());
    EXPECT_TRUE(box("Second Dataset").startsWith("Second Dataset: The library already holds EURUSD tick data from "
                                                 "2019-02-04 to 2019-02-04 (Dukascopy)"))
        << notifier->boxes.join("\n").toStdString();
    EXPECT_EQ(storage::testing::read_bytes(downloaded), held);
    const auto stored = dataset("EURUSD", "tick", "csv");
    ASSERT_TRUE(stored);
    EXPECT_EQ(fs::path(stored->path).filename(), "EURUSD_2019-02-04_2019-02-04__csv_ticks.vaza");
    storage::OVTBinaryReader reader(stored->path);
    reader.open();
    EXPECT_EQ(reader.read_ticks().size(), 8U);
}

TEST_F(TraderExportImportTest, AnMt4HistoryCenterFileIsItsSymbolAtItsPeriodInTheBrokersServerTime) {
    constexpr const char* SERVER_TIME = "UTC+02:00 (fixed, no daylight saving)";
    std::map<QString, QString> shown;
    dialogs->hand = confirm_and_import(shown);
    dialogs->zones = {QString::fromUtf8(SERVER_TIME)};
    import_fixture("EURUSD1.csv");
    ASSERT_TRUE(import_done());

    // The quick question offers the zones and fixed offsets of the wizard.
    EXPECT_EQ(dialogs->asked, QStringList{"Import Timezone"});
    EXPECT_TRUE(dialogs->offered.contains(QString::fromUtf8(SERVER_TIME)));
    EXPECT_TRUE(dialogs->offered.contains("UTC+03:00 (fixed, no daylight saving)"));
    EXPECT_EQ(dialogs->offered.front(), "UTC");
    EXPECT_EQ(shown["SYMBOL"], "EURUSD");
    EXPECT_EQ(shown["MARKET"], "Forex");
    EXPECT_EQ(shown["TIMEFRAME"], "1 Minute");
    // The offset chosen is shown as it was chosen (the zone database names it Etc/GMT-2).
    EXPECT_EQ(shown["TIMEZONE"], QString::fromUtf8(SERVER_TIME));
    // Server time two hours ahead of UTC: the day's first bar is 22:00 the evening before.
    const auto stored = dataset("EURUSD", "candle", "csv");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->timeframe, "M1");
    expect_candles(*stored, fixture_bars("2019-02-03T22"));
}

TEST_F(TraderExportImportTest, ThePairAFileNameHoldsIsProposedWithItsMarketAndATypedOneBringsItsOwn) {
    constexpr const char* SERVER_TIME = "UTC+02:00 (fixed, no daylight saving)";
    // Digits that are no period of its one-minute rows (a chart of M5 exported
    // from another window, a broker's suffix): the pair is still GBPUSD.
    std::map<QString, QString> shown;
    dialogs->hand = confirm_and_import(shown);
    dialogs->zones = {QString::fromUtf8(SERVER_TIME)};
    import_fixture("EURUSD1.csv", "GBPUSD5.csv");
    ASSERT_TRUE(import_done());
    EXPECT_EQ(shown["SYMBOL"], "GBPUSD");
    EXPECT_EQ(shown["MARKET"], "Forex");
    EXPECT_EQ(shown["TIMEFRAME"], "1 Minute");
    const auto proposed = dataset("GBPUSD", "candle", "csv");
    ASSERT_TRUE(proposed);
    EXPECT_EQ(proposed->timeframe, "M1");
    expect_candles(*proposed, fixture_bars("2019-02-03T22"));
    EXPECT_FALSE(dataset("GBPUSD5", "candle"));

    // A name that holds no pair: the trader types the symbol, and a pair brings its market and exchange.
    notifier->boxes.clear();
    notifier->actions.clear();
    QString blank_state;
    bool blank_import_enabled = true;
    QString title;
    QString market;
    QString exchange;
    dialogs->hand = [&](QDialog& dialog) {
        if (qobject_cast<ImportConfirmationDialog*>(&dialog) == nullptr) return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto* symbol = dialog.findChild<QLineEdit*>(QStringLiteral("symbolEdit"));
        ASSERT_NE(symbol, nullptr);
        auto* import = dialog.findChild<QPushButton*>(QStringLiteral("importButton"));
        hand_retype(*symbol, QString());
        blank_state = dialog.findChild<QLabel*>(QStringLiteral("validationText"))->text();
        blank_import_enabled = import->isEnabled();
        hand_type(*symbol, "eurusd");
        title = dialog.findChild<QLabel*>(QStringLiteral("sourceTitle"))->text();
        market = dialog.findChild<QComboBox*>(QStringLiteral("marketSelector"))->currentText();
        exchange = dialog.findChild<QComboBox*>(QStringLiteral("exchangeSelector"))->currentText();
        hand_click(*import);
    };
    dialogs->zones = {QString::fromUtf8(SERVER_TIME)};
    import_fixture("EURUSD1.csv", "broker_bars.csv");
    ASSERT_TRUE(import_done());
    EXPECT_TRUE(blank_state.startsWith("Required: Symbol")) << blank_state.toStdString();
    EXPECT_FALSE(blank_import_enabled);
    EXPECT_EQ(title, "EURUSD");
    EXPECT_EQ(market, "Forex");
    EXPECT_EQ(exchange, "Forex");
    const auto typed = dataset("EURUSD", "candle", "csv");
    ASSERT_TRUE(typed);
    expect_candles(*typed, fixture_bars("2019-02-03T22"));
}

TEST_F(TraderExportImportTest, AChartExportOfEpochSecondsIsStoredAtItsInstantsUnderThePairItsNameHolds) {
    std::map<QString, QString> shown;
    bool wizard = false;
    dialogs->hand = [&, confirm = confirm_and_import(shown)](QDialog& dialog) {
        wizard = wizard || qobject_cast<QWizard*>(&dialog) != nullptr;
        confirm(dialog);
    };
    // Were a zone asked for, New York would be the answer: epoch seconds name
    // their instants, and no zone may move them.
    dialogs->zones = {QStringLiteral("America/New_York")};
    import_fixture("FX_EURUSD, 1.csv");
    ASSERT_TRUE(import_done());
    EXPECT_EQ(dialogs->asked, QStringList{});
    EXPECT_FALSE(wizard);
    EXPECT_EQ(shown["SYMBOL"], "EURUSD");
    EXPECT_EQ(shown["MARKET"], "Forex");
    EXPECT_EQ(shown["EXCHANGE"], "FOREX");
    EXPECT_EQ(shown["TIMEZONE"], "UTC");
    EXPECT_EQ(shown["TIMEFRAME"], "1 Minute");
    EXPECT_EQ(shown["DATE RANGE"], "04 Feb 2019");
    const auto stored = dataset("EURUSD", "candle", "csv");
    ASSERT_TRUE(stored);
    expect_candles(*stored, fixture_bars());
}

TEST_F(TraderExportImportTest, AJForexTickExportIsConfirmedInOneClickWithItsSideVolumesAdded) {
    const struct {
        const char* time;
        double bid;
        double ask;
        double ask_volume;
        double bid_volume;
    } ticks[] = {{"00:00:00.262", 1.14554, 1.14561, 1.5, 0.75},  {"00:00:01.371", 1.14555, 1.14561, 0.75, 1.12},
                 {"00:00:01.873", 1.14555, 1.14563, 2.25, 1.5},  {"00:00:02.114", 1.14553, 1.14562, 1.12, 0.56},
                 {"00:00:03.905", 1.14552, 1.14562, 0.56, 3.37}, {"00:00:05.017", 1.14552, 1.14560, 1.87, 1.12},
                 {"00:00:05.640", 1.14550, 1.14558, 3, 2.25},    {"00:00:07.233", 1.14551, 1.14558, 0.94, 0.75}};
    std::map<QString, QString> shown;
    bool wizard = false;
    dialogs->hand = [&, confirm = confirm_and_import(shown)](QDialog& dialog) {
        wizard = wizard || qobject_cast<QWizard*>(&dialog) != nullptr;
        confirm(dialog);
    };
    import_fixture("EURUSD_Ticks_04.02.2019-04.02.2019.csv");
    ASSERT_TRUE(import_done());
    // Its "Gmt time" says the zone and its bar sibling's one click serves it too.
    EXPECT_EQ(dialogs->asked, QStringList{});
    EXPECT_FALSE(wizard);
    EXPECT_EQ(shown["SYMBOL"], "EURUSD");
    EXPECT_EQ(shown["TIMEFRAME"], "TICK");
    EXPECT_EQ(shown["TIMEZONE"], "UTC");
    EXPECT_EQ(shown["ROWS"], "8");
    EXPECT_EQ(shown["VOLUME"], "AskVolume + BidVolume (ask and bid volume added)");
    const auto stored = dataset("EURUSD", "tick", "csv");
    ASSERT_TRUE(stored);
    storage::OVTBinaryReader reader(stored->path);
    reader.open();
    const storage::VAZATickFrame frame = reader.read_ticks();
    ASSERT_EQ(frame.size(), std::size(ticks));
    ASSERT_TRUE(frame.volume);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        EXPECT_EQ(core::format_iso_utc(std::chrono::floor<core::Microseconds>(frame.time[i]),
                                       core::IsoPrecision::MILLISECONDS),
                  std::string("2019-02-04T") + ticks[i].time + "+00:00")
            << i;
        EXPECT_DOUBLE_EQ(frame.bid[i], ticks[i].bid) << i;
        EXPECT_DOUBLE_EQ(frame.ask[i], ticks[i].ask) << i;
        EXPECT_DOUBLE_EQ((*frame.volume)[i], ticks[i].ask_volume + ticks[i].bid_volume) << i;
    }
}

TEST_F(TraderExportImportTest, TheWizardReadsDottedDatesInTheOrderChosenAndCountsTheRowItWillSkip) {
    // The "Gmt time" export under a time column detection does not know, with one broken bar.
    const std::string text = [] {
        std::ifstream in(imports::testing::import_fixture("EURUSD_Candlestick_1_M_BID_04.02.2019-04.02.2019.csv"));
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return "Bar time" + all.substr(std::string("Gmt time").size()) +
               "04.02.2019 00:06:00.000,1.14577,1.14570,1.14575,1.14579,12.5\r\n";
    }();
    dialogs->files.push_back(QString::fromStdString(files.write("EURUSD_M1_bars.csv", text).string()));
    QString summary;
    dialogs->hand = [&](QDialog& dialog) {
        auto* wizard = qobject_cast<QWizard*>(&dialog);
        if (wizard == nullptr) return;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
        const auto next = [&] { hand_click(*wizard->button(QWizard::NextButton)); };
        next();  // Column Mapping
        hand_choose(*named<QComboBox>(*wizard, "Map Timestamp / Date"), "Bar time");
        next();  // Timestamp Settings
        QComboBox* zone = named<QComboBox>(*wizard, "Source timezone");
        ASSERT_NE(zone, nullptr);
        hand_click(*zone->lineEdit());
        hand_type(*zone, "UTC");
        // 04.02.2019 as the 2nd of April.
        hand_choose(*named<QComboBox>(*wizard, "Date order"), "Month-Day-Year");
        for (int page = 0; page < 4; ++page) next();  // Instrument, Preview, Profile, Confirm
        if (auto* label = named<QLabel>(*wizard, "Import summary")) summary = label->text();
        hand_click(*wizard->button(QWizard::FinishButton));
    };
    QTabBar* tabs = window->tabs->tabBar();
    hand_click(*tabs, tabs->tabRect(3).center());
    hand_click(*window->csv_import_button);
    ASSERT_TRUE(import_done());

    EXPECT_TRUE(summary.contains("Dates: 2019-04-02 00:00:00 to 2019-04-02 00:05:00")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Rows: 6 of 7 (1 skipped)")) << summary.toStdString();
    const auto stored = dataset("EURUSD", "candle", "csv");
    ASSERT_TRUE(stored);
    std::vector<Bar> april = gmt_export_bars();
    for (Bar& bar : april) bar.time.replace(5, 5, "04-02");
    expect_candles(*stored, april);
}

}  // namespace
}  // namespace tav::providers::ui
