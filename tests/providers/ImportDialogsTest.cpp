// tests/providers/ImportDialogsTest.cpp
//
// The import confirmation dialog and the mapping wizard as the user meets them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "providers/ImportTestSupport.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportPreflight.hpp"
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
