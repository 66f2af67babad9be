// tests/providers/ImportDialogsTest.cpp
//
// The import confirmation dialog and the mapping wizard as the user meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/YahooFinanceCSVImportAdapter.hpp"
#include "providers/ui/CSVImportMappingWizard.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"

namespace tav::providers::ui {
namespace {

using imports::ImportOptions;
using imports::ImportPreview;
using imports::ImportSource;
using imports::testing::ImportTempFolder;

template <class T>
T* named(QWidget& parent, const char* object_name) {
    T* found = parent.findChild<T*>(object_name);
    EXPECT_NE(found, nullptr) << object_name;
    return found;
}

template <class T>
T* by_accessible_name(QWidget& parent, const QString& name) {
    for (T* widget : parent.findChildren<T*>()) {
        if (widget->accessibleName() == name) return widget;
    }
    ADD_FAILURE() << "no control " << name.toStdString();
    return nullptr;
}

class ImportDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = ImportSource::from_path(folder_.write("EURUSD_M1.csv",
                                                        "Date,Time,Open,High,Low,Close,Volume\n"
                                                        "2024-01-02,09:30:00,1.1000,1.1010,1.0990,1.1005,10\n"
                                                        "2024-01-02,09:31:00,1.1005,1.1015,1.1000,1.1010,12\n"));
        preview_ = imports::CSVImportAdapter().preview(source_, {});
    }
    ImportTempFolder folder_;
    ImportSource source_;
    ImportPreview preview_;
};

TEST_F(ImportDialogsTest, ConfirmationShowsThePreflightAndItsOutcomes) {
    ImportOptions utc;
    utc.timezone = {imports::ImportTimezoneMode::UTC, "UTC", "", imports::empty_metadata()};
    {
        ImportConfirmationDialog dialog(preview_, imports::build_import_preflight(preview_));
        EXPECT_EQ(dialog.objectName(), "importConfirmationDialog");
        EXPECT_EQ(dialog.windowTitle(), "Import Historical Data");
        EXPECT_FALSE(named<QPushButton>(dialog, "importButton")->isEnabled());
        EXPECT_EQ(named<QLabel>(dialog, "validationIcon")->text(), "!");
        EXPECT_EQ(named<QLabel>(dialog, "validationText")->text(), "Required: Timezone");
        EXPECT_EQ(dialog.property("validationState").toString(), "missing");
        EXPECT_EQ(named<QLabel>(dialog, "providerIcon")->text(), "CSV");
        EXPECT_EQ(named<QLabel>(dialog, "dataBadge")->text(), "OHLCV");
        named<QPushButton>(dialog, "cancelButton")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.advanced_mapping_requested());
    }
    ImportConfirmationDialog dialog(preview_, imports::build_import_preflight(preview_, utc));
    EXPECT_TRUE(named<QPushButton>(dialog, "importButton")->isEnabled());
    EXPECT_EQ(named<QLabel>(dialog, "validationIcon")->text(), "OK");
    EXPECT_EQ(dialog.property("validationState").toString(), "ready");
    QStringList values;
    for (const QLabel* value : dialog.findChildren<QLabel*>("fieldValue")) values << value->text();
    EXPECT_TRUE(values.contains("1 Minute")) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains("FOREX")) << values.join('|').toStdString();
    EXPECT_EQ(dialog.resolved_options().timezone.timezone_name, "UTC");

    named<QPushButton>(dialog, "advancedMappingButton")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.advanced_mapping_requested());
}

TEST_F(ImportDialogsTest, ConfirmationAsksForTheMarketAndExchangeAFileDoesNotName) {
    // Yahoo's export of a US stock: nothing in it names a market or an exchange.
    const ImportSource source = ImportSource::from_path(
        folder_.write("MSFT.csv", "Date,Open,High,Low,Close,Adj Close,Volume\n"
                                  "2020-01-02,158.779999,160.729996,158.330002,160.619995,155.093964,22622100\n"
                                  "2020-01-03,158.320007,159.949997,158.059998,158.619995,153.162704,21116200\n"));
    const ImportPreview preview = imports::YahooFinanceCSVImportAdapter().preview(source, {});
    ImportConfirmationDialog dialog(preview, imports::build_import_preflight(preview));
    auto* market = named<QComboBox>(dialog, "marketSelector");
    auto* exchange = named<QComboBox>(dialog, "exchangeSelector");
    auto* import = named<QPushButton>(dialog, "importButton");
    ASSERT_TRUE(market != nullptr && exchange != nullptr && import != nullptr);
    const auto items = [](const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    };
    EXPECT_EQ(items(market), (QStringList{"Select market", "Forex", "NSE", "BSE", "US Stocks", "Crypto", "Futures",
                                          "Indian Indices"}));
    EXPECT_EQ(exchange->currentText(), "Select exchange");
    EXPECT_FALSE(import->isEnabled());
    EXPECT_EQ(named<QLabel>(dialog, "validationText")->text(), "Required: Market, Exchange");

    struct Step {
        QComboBox* combo;
        const char* choice;
        const char* market;
        const char* exchange;
        QStringList exchanges;
        bool ready;
    };
    const Step steps[] = {
        // A market offers its own exchanges, and picks the only one it has.
        {market, "US Stocks", "us_stocks", "unknown", {"Select exchange", "Nasdaq", "NYSE"}, false},
        {exchange, "NYSE", "us_stocks", "nyse", {"Select exchange", "Nasdaq", "NYSE"}, true},
        {market, "NSE", "nse", "nse", {"Select exchange", "NSE"}, true},
        // No market is no exchange; an exchange chosen then names its market.
        {market, "Select market", "unknown", "unknown",
         {"Select exchange", "Forex", "NSE", "BSE", "Nasdaq", "NYSE", "CME", "Crypto", "Dukascopy CFD"}, false},
        {exchange, "Nasdaq", "us_stocks", "nasdaq", {"Select exchange", "Nasdaq", "NYSE"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.choice);
        step.combo->setCurrentIndex(step.combo->findText(step.choice));
        EXPECT_EQ(dialog.resolved_options().market_id.text(), step.market);
        EXPECT_EQ(dialog.resolved_options().exchange_id.text(), step.exchange);
        EXPECT_EQ(items(exchange), step.exchanges);
        EXPECT_EQ(import->isEnabled(), step.ready) << named<QLabel>(dialog, "validationText")->text().toStdString();
        // The warning that asks for an exchange goes once one is chosen.
        EXPECT_EQ(named<QLabel>(dialog, "warningsText")->text().contains("Exchange could not be inferred"),
                  std::string_view(step.exchange) == "unknown");
    }
    // Squeezed to its smallest, the dialog still gives every row its height.
    dialog.resize(dialog.minimumSize());
    dialog.show();
    QApplication::processEvents();
    for (const QWidget* row : {static_cast<QWidget*>(market), static_cast<QWidget*>(exchange)}) {
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << row->objectName().toStdString();
    }
    const auto* card = named<QFrame>(dialog, "detailsCard");
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    for (const QLabel* value : card->findChildren<QLabel*>("fieldValue")) {
        EXPECT_GE(value->height(), value->heightForWidth(value->width())) << value->text().toStdString();
    }
    EXPECT_EQ(market->currentText(), "US Stocks");
    import->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // A file whose name says its exchange is not asked.
    const ImportSource reliance = ImportSource::from_path(
        folder_.write("RELIANCE.NS.csv", "Date,Open,High,Low,Close,Adj Close,Volume\n"
                                         "2015-01-01,441.700012,445.649994,440.000000,443.225006,418.041626,2470828\n"
                                         "2015-01-02,444.000000,447.475006,441.250000,442.975006,417.805786,5087846\n"));
    const ImportPreview nse = imports::YahooFinanceCSVImportAdapter().preview(reliance, {});
    ImportConfirmationDialog inferred(nse, imports::build_import_preflight(nse));
    EXPECT_EQ(inferred.findChild<QComboBox*>("marketSelector"), nullptr);
    EXPECT_EQ(inferred.resolved_options().exchange_id.text(), "nse");
    EXPECT_TRUE(named<QPushButton>(inferred, "importButton")->isEnabled());
}

// On a 1280 x 720 screen the dialogs are lower than their rows: the rows
// keep their heights and the content scrolls, instead of the Symbol field
// lying over the timeframe and the wizard's column lists over each other.
TEST_F(ImportDialogsTest, OnALowScreenTheReviewDialogsScrollInsteadOfSqueezingTheirRows) {
    const ImportSource source = ImportSource::from_path(
        folder_.write("MSFT.csv", "Date,Open,High,Low,Close,Adj Close,Volume\n"
                                  "2020-01-02,158.779999,160.729996,158.330002,160.619995,155.093964,22622100\n"
                                  "2020-01-03,158.320007,159.949997,158.059998,158.619995,153.162704,21116200\n"));
    const ImportPreview preview = imports::YahooFinanceCSVImportAdapter().preview(source, {});
    ImportConfirmationDialog dialog(preview, imports::build_import_preflight(preview));
    // What a 720-pixel screen leaves a dialog below its title bar.
    constexpr int LOW = 600;
    EXPECT_LE(dialog.minimumHeight(), LOW);
    dialog.resize(dialog.minimumWidth(), LOW);
    dialog.show();
    QApplication::processEvents();
    const auto* card = named<QFrame>(dialog, "detailsCard");
    ASSERT_NE(card, nullptr);
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    const auto* symbol = named<QLineEdit>(dialog, "symbolEdit");
    ASSERT_NE(symbol, nullptr);
    EXPECT_GE(symbol->height(), symbol->minimumSizeHint().height());
    std::vector<QRect> cells;
    for (const QWidget* value : card->findChildren<QWidget*>()) {
        if ((value->objectName() == "fieldValue" || value == symbol) && value->isVisible()) {
            cells.push_back(QRect(value->mapTo(card, QPoint(0, 0)), value->size()));
            EXPECT_GE(value->height(), value->heightForWidth(value->width()));
        }
    }
    for (std::size_t a = 0; a < cells.size(); ++a) {
        for (std::size_t b = a + 1; b < cells.size(); ++b) {
            EXPECT_FALSE(cells[a].intersects(cells[b])) << a << " and " << b;
        }
    }
    EXPECT_GT(named<QScrollArea>(dialog, "confirmationScroll")->verticalScrollBar()->maximum(), 0);

    CSVImportMappingWizard wizard(source_, preview_, {});
    wizard.resize(wizard.minimumWidth(), LOW);
    wizard.show();
    wizard.next();  // Column Mapping
    QApplication::processEvents();
    std::vector<QRect> lists;
    for (const QComboBox* combo : wizard.currentPage()->findChildren<QComboBox*>()) {
        EXPECT_GE(combo->height(), combo->minimumSizeHint().height()) << combo->accessibleName().toStdString();
        lists.push_back(QRect(combo->mapTo(&wizard, QPoint(0, 0)), combo->size()));
    }
    ASSERT_EQ(lists.size(), imports::ROLE_LABELS.size());
    for (std::size_t a = 0; a < lists.size(); ++a) {
        for (std::size_t b = a + 1; b < lists.size(); ++b) {
            EXPECT_FALSE(lists[a].intersects(lists[b])) << a << " and " << b;
        }
    }
}

TEST_F(ImportDialogsTest, FirstRowIsDataReadsTheSourceAgainAndKeepsEveryRow) {
    // No header, and a symbol cell keeps the first row from reading as data by itself.
    const ImportSource source = ImportSource::from_path(
        folder_.write("export.csv",
                      "EURUSD,2024-01-02 09:30:00,1.1045,1.1047,1.1044,1.1046,12\n"
                      "EURUSD,2024-01-02 09:31:00,1.1046,1.1049,1.1045,1.1048,9\n"
                      "EURUSD,2024-01-02 09:32:00,1.1048,1.1050,1.1047,1.1049,7\n"));
    const imports::CSVImportAdapter adapter;
    const ImportPreview detected = adapter.preview(source, {});
    ASSERT_EQ(detected.columns.front(), "EURUSD");
    int reads = 0;
    bool gone = false;
    const auto repreview = [&](const ImportOptions& options) {
        ++reads;
        if (gone) throw std::runtime_error("The file is gone.");
        return adapter.preview(source, options);
    };
    std::vector<QString> warnings;
    ImportOptions base;
    CSVImportMappingWizard wizard(
        source, detected, base, nullptr, [&](const QString& title, const QString&) { warnings.push_back(title); },
        repreview);
    auto* first_row = by_accessible_name<QCheckBox>(wizard, "First row is data");
    ASSERT_NE(first_row, nullptr);
    EXPECT_FALSE(first_row->isChecked());
    auto* rows = by_accessible_name<QTableWidget>(wizard, "Import preview rows");
    auto* timestamp = by_accessible_name<QComboBox>(wizard, "Map Timestamp / Date");
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_GE(timestamp->findText("EURUSD"), 0);

    first_row->setChecked(true);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->item(0, 1)->text(), "2024-01-02 09:30:00");
    EXPECT_LT(timestamp->findText("EURUSD"), 0);
    const std::pair<const char*, const char*> roles[] = {
        {"Map Timestamp / Date", "Column 2"}, {"Map Open", "Column 3"}, {"Map High", "Column 4"},
        {"Map Low", "Column 5"},              {"Map Close", "Column 6"}};
    for (const auto& [role, column] : roles) {
        auto* combo = by_accessible_name<QComboBox>(wizard, role);
        combo->setCurrentIndex(combo->findText(column));
        ASSERT_EQ(combo->currentText(), column) << role;
    }
    auto* zone = by_accessible_name<QComboBox>(wizard, "Source timezone");
    zone->setCurrentIndex(zone->findText("UTC"));
    const ImportOptions chosen = wizard.resolved_options();
    EXPECT_EQ(chosen.metadata.value("first_row_is_data", false), true);
    const imports::ImportAdapterResult imported = adapter.import_data(source, chosen, {}, nullptr);
    ASSERT_EQ(imported.dataset.record_count(), 3U);
    EXPECT_DOUBLE_EQ(imported.dataset.ohlc_records().front().open, 1.1045);

    // Unchecked, the first row is the header again.
    const int mapped_reads = reads;
    first_row->setChecked(false);
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_TRUE(warnings.empty());
    // A failed read keeps the choice and the columns as they were, and says why.
    gone = true;
    first_row->setChecked(true);
    EXPECT_FALSE(first_row->isChecked());
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(warnings, std::vector<QString>{"File Analysis"});
    EXPECT_EQ(reads, mapped_reads + 2);
}

TEST_F(ImportDialogsTest, ThePreviewPageReadsTheSampleWithTheChosenColumnFormatAndExchange) {
    const ImportSource source = ImportSource::from_path(folder_.write(
        "ACME_D1.csv", "When,Open,High,Low,Close\n2024-01-02,1.1,1.2,1.0,1.15\n2024-01-03,1.15,1.2,1.1,1.18\n"));
    const imports::CSVImportAdapter adapter;
    const ImportPreview detected = adapter.preview(source, {});
    CSVImportMappingWizard wizard(
        source, detected, {}, nullptr, [](const QString&, const QString&) {},
        [&](const ImportOptions& options) { return adapter.preview(source, options); });
    wizard.show();
    auto* rows = by_accessible_name<QTableWidget>(wizard, "Import preview rows");
    const int parsed = rows->columnCount() - 2;
    ASSERT_EQ(rows->horizontalHeaderItem(parsed)->text(), "Parsed Timestamp");
    EXPECT_EQ(rows->item(0, parsed)->text(), "");
    ASSERT_TRUE(std::count(detected.warnings.begin(), detected.warnings.end(),
                           "Exchange could not be inferred and requires confirmation."));

    wizard.next();
    auto* timestamp = by_accessible_name<QComboBox>(wizard, "Map Timestamp / Date");
    timestamp->setCurrentIndex(timestamp->findText("When"));
    wizard.next();
    by_accessible_name<QLineEdit>(wizard, "Timestamp format")->setText("%Y-%m-%d");
    auto* zone = by_accessible_name<QComboBox>(wizard, "Source timezone");
    zone->setCurrentIndex(zone->findText("UTC"));
    wizard.next();
    auto* market = by_accessible_name<QComboBox>(wizard, "Import market");
    market->setCurrentIndex(market->findText("US Stocks"));
    auto* exchange = by_accessible_name<QComboBox>(wizard, "Import exchange");
    exchange->setCurrentIndex(exchange->findText("Nasdaq"));
    wizard.next();
    ASSERT_EQ(wizard.currentId(), 4);
    EXPECT_EQ(rows->item(0, parsed)->text(), "2024-01-02 00:00:00");
    EXPECT_EQ(rows->item(1, parsed)->text(), "2024-01-03 00:00:00");
    QStringList shown;
    for (auto* label : wizard.findChildren<QLabel*>()) shown << label->text();
    EXPECT_FALSE(shown.join('\n').contains("No valid timestamps were detected."));
    EXPECT_FALSE(shown.join('\n').contains("Exchange could not be inferred"));
}

TEST_F(ImportDialogsTest, WizardPreselectsDateAndTimeAndGatesItsPages) {
    std::vector<QString> warnings;
    CSVImportMappingWizard wizard(source_, preview_, {}, nullptr,
                                  [&](const QString& title, const QString&) { warnings.push_back(title); });
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), "Universal CSV Import Mapping");
    auto* timestamp = by_accessible_name<QComboBox>(wizard, "Map Timestamp / Date");
    EXPECT_EQ(timestamp->currentText(), "Date + Time columns");
    EXPECT_EQ(by_accessible_name<QComboBox>(wizard, "Map Open")->currentText(), "Open");
    EXPECT_EQ(wizard.live_validation().text, "Required: Timezone");
    for (const QLabel* label : wizard.findChildren<QLabel*>("inlineValidation")) {
        EXPECT_EQ(label->text(), "Required: Timezone");
        EXPECT_FALSE(label->property("ready").toBool());
    }

    wizard.next();  // to Column Mapping
    ASSERT_EQ(wizard.currentId(), 1);
    auto* close = by_accessible_name<QComboBox>(wizard, "Map Close");
    close->setCurrentIndex(close->findText("Open"));
    wizard.next();
    EXPECT_EQ(wizard.currentId(), 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.back(), "Invalid Mapping");
    close->setCurrentIndex(close->findText("Close"));
    wizard.next();
    ASSERT_EQ(wizard.currentId(), 2);

    wizard.next();  // a blank zone for M1 data
    EXPECT_EQ(wizard.currentId(), 2);
    EXPECT_EQ(warnings.back(), "Timezone Required");
    auto* zone = by_accessible_name<QComboBox>(wizard, "Source timezone");
    zone->setCurrentIndex(zone->findText("UTC"));
    EXPECT_TRUE(wizard.live_validation().ready);
    EXPECT_TRUE(wizard.findChildren<QLabel*>("inlineValidation").front()->property("ready").toBool());
    wizard.next();
    ASSERT_EQ(wizard.currentId(), 3);

    auto* market = by_accessible_name<QComboBox>(wizard, "Import market");
    market->setCurrentIndex(market->findText("Unknown"));
    wizard.next();
    EXPECT_EQ(warnings.back(), "Market Required");
    market->setCurrentIndex(market->findText("Forex"));
    while (wizard.currentId() != 6) {
        wizard.next();
    }
    EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isEnabled());
    EXPECT_EQ(wizard.button(QWizard::FinishButton)->text(), "Import");
    EXPECT_EQ(by_accessible_name<QTableWidget>(wizard, "Import preview rows")->columnCount(), 9);

    const ImportOptions options = wizard.resolved_options();
    EXPECT_EQ(options.column_mapping.column_for("date"), "Date");
    EXPECT_EQ(options.timezone.timezone_name, "UTC");
    EXPECT_FALSE(wizard.import_profile().has_value());
    by_accessible_name<QLineEdit>(wizard, "Import profile name")->setText(" Broker Minutes ");
    EXPECT_FALSE(wizard.import_profile().has_value());
    wizard.findChild<QCheckBox*>()->setChecked(true);
    ASSERT_TRUE(wizard.import_profile().has_value());
    EXPECT_EQ(wizard.import_profile()->profile_id, "broker_minutes");

    // Clearing the zone again disables "Import".
    zone->setCurrentIndex(0);
    EXPECT_FALSE(wizard.button(QWizard::FinishButton)->isEnabled());
}

}  // namespace
}  // namespace tav::providers::ui
