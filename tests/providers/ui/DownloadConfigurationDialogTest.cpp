// The download configuration dialog: what it offers for the providers it is
// given, how the resolution list follows the provider, what it returns, and
// the refused date range.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "providers/provider_sdk/StubProvider.hpp"
#include "providers/ui/DownloadConfigurationDialog.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "support/TypedDates.hpp"

namespace tav::providers::ui {
namespace {

class RecordingNotifier final : public Notifier {
public:
    void information(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    void warning(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    void critical(QWidget*, const QString& t, const QString& x) override { boxes << t + ": " + x; }
    bool question_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    QStringList boxes;
};

ProviderDescriptor provider(const char* id, const char* name, std::vector<std::string> timeframes) {
    ProviderDescriptor descriptor = fakes::make_descriptor(id, name);
    descriptor.status = ProviderStatus::AVAILABLE;
    descriptor.supported_markets = {core::MarketId::FOREX};
    descriptor.supported_data_types = {storage::UniversalRecordType::TICK, storage::UniversalRecordType::OHLCV};
    descriptor.supported_timeframes = std::move(timeframes);
    return descriptor;
}

QStringList items(const QComboBox& combo) {
    QStringList out;
    for (int i = 0; i < combo.count(); ++i) out << combo.itemText(i);
    return out;
}

TEST(DownloadConfigurationDialogTest, TheResolutionListFollowsTheProviderAndKeepsAChoiceItOffers) {
    auto notifier = std::make_shared<RecordingNotifier>();
    DownloadConfigurationDialog dialog(QStringLiteral("EURUSD"),
                                       {provider("first", "First Feed", {"M1", "H1", "H4"}),
                                        provider("second", "Second Feed", {"M5", "H4"}),
                                        provider("third", "Third Feed", {})},
                                       nullptr, {"tick", "ohlcv"}, notifier);
    EXPECT_EQ(dialog.windowTitle(), "Download Historical Data");
    EXPECT_EQ(dialog.accessibleName(), "Download historical data configuration");
    EXPECT_EQ(dialog.minimumSize(), QSize(520, 420));
    EXPECT_EQ(dialog.provider_combo->itemData(1).toString(), "second");
    EXPECT_EQ(items(*dialog.dataset_type_combo), (QStringList{"Tick Data", "Candle Data"}));
    EXPECT_EQ(items(*dialog.timeframe_combo), (QStringList{"M1", "H1", "H4"}));
    EXPECT_TRUE(dialog.readiness_label->text().startsWith("Provider ready: First Feed."));
    EXPECT_EQ(dialog.plan_provider->text(), "Provider: First Feed");
    EXPECT_EQ(dialog.status_label->text(), "Ready to review and download.");
    EXPECT_EQ(dialog.download_button->toolTip(), "Confirm the plan and start the existing provider download workflow.");

    dialog.timeframe_combo->setCurrentText(QStringLiteral("H4"));
    const QString estimate = dialog.size_estimate->text();
    EXPECT_EQ(dialog.plan_symbol->text(), "Symbol: EURUSD | Dataset: Tick Data | Resolution: H4");
    EXPECT_EQ(dialog.size_estimate->text(), estimate) << "a resolution change leaves the estimates";
    dialog.provider_combo->setCurrentIndex(1);
    EXPECT_EQ(items(*dialog.timeframe_combo), (QStringList{"M5", "H4"}));
    EXPECT_EQ(dialog.timeframe_combo->currentText(), "H4");
    EXPECT_EQ(dialog.plan_provider->text(), "Provider: Second Feed");
    dialog.provider_combo->setCurrentIndex(2);
    EXPECT_EQ(items(*dialog.timeframe_combo), QStringList{"M1"});
    EXPECT_EQ(dialog.current_provider_descriptor()->provider_id, "third");
    EXPECT_EQ(items(*dialog.dataset_type_combo), (QStringList{"Tick Data", "Candle Data"}))
        << "the dataset types stay those given at construction";

    dialog.dataset_type_combo->setCurrentText(QStringLiteral("Candle Data"));
    dialog.start_date_edit->setDate(QDate(2024, 3, 4));
    dialog.end_date_edit->setDate(QDate(2024, 3, 4));
    EXPECT_EQ(dialog.plan_range->text(), "Range: 2024-03-04 to 2024-03-04");
    EXPECT_TRUE(dialog.size_estimate->text().startsWith("Estimated range "));
    dialog.download_button->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << "one whole day is a valid range";
    const DownloadConfiguration chosen = dialog.configuration();
    EXPECT_EQ(chosen.symbol, "EURUSD");
    EXPECT_EQ(chosen.provider, "third");
    EXPECT_EQ(chosen.dataset_type, "candle");
    EXPECT_EQ(chosen.timeframe, "M1");
    EXPECT_EQ(chosen.end_datetime.epoch_us() - chosen.start_datetime.epoch_us(), 86'400'000'000LL - 1);
    EXPECT_TRUE(notifier->boxes.isEmpty());
}

TEST(DownloadConfigurationDialogTest, TickDataComesAtTheTickResolutionAndCandlesAtACandleTimeframe) {
    auto notifier = std::make_shared<RecordingNotifier>();
    DownloadConfigurationDialog dialog(QStringLiteral("EURUSD"), {provider("feed", "Feed", {"tick", "M1", "H1"})},
                                       nullptr, {"tick", "ohlcv"}, notifier);
    const std::pair<const char*, const char*> steps[] = {
        {"Tick Data", "tick"}, {"Candle Data", "M1"}, {"Tick Data", "tick"}};
    EXPECT_EQ(dialog.timeframe_combo->currentText(), "tick") << "Tick Data is offered first";
    for (const auto& [type, resolution] : steps) {
        dialog.dataset_type_combo->setCurrentText(QString::fromLatin1(type));
        EXPECT_EQ(dialog.timeframe_combo->currentText(), resolution) << type;
        EXPECT_TRUE(dialog.plan_symbol->text().endsWith(QStringLiteral("Resolution: ") + resolution))
            << dialog.plan_symbol->text().toStdString();
    }
    dialog.timeframe_combo->setCurrentText(QStringLiteral("H1"));
    dialog.dataset_type_combo->setCurrentText(QStringLiteral("Candle Data"));
    EXPECT_EQ(dialog.timeframe_combo->currentText(), "H1") << "a chosen candle timeframe is kept";
}

TEST(DownloadConfigurationDialogTest, APlainProviderNameAndAReversedRange) {
    auto notifier = std::make_shared<RecordingNotifier>();
    DownloadConfigurationDialog dialog(QStringLiteral("GBPUSD"), QStringLiteral("Dukascopy"), nullptr, {"quote"},
                                       notifier);
    EXPECT_EQ(dialog.provider_combo, nullptr);
    EXPECT_EQ(dialog.provider_label->text(), "Dukascopy");
    EXPECT_TRUE(dialog.readiness_label->text().isEmpty());
    EXPECT_EQ(items(*dialog.dataset_type_combo), QStringList{"Candle Data"});
    EXPECT_EQ(items(*dialog.timeframe_combo),
              (QStringList{"M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"}));
    EXPECT_EQ(dialog.end_date_edit->date(), QDate::currentDate());
    EXPECT_EQ(dialog.start_date_edit->date(), QDate::currentDate().addMonths(-1));

    dialog.start_date_edit->setDate(QDate(2024, 3, 5));
    dialog.end_date_edit->setDate(QDate(2024, 3, 4));
    dialog.download_button->click();
    EXPECT_EQ(notifier->boxes, QStringList{"Invalid Date Range: End Date must be after Start Date."});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.start_date_edit->date(), QDate(2024, 3, 5));
    EXPECT_EQ(dialog.configuration().provider, "Dukascopy");
}

TEST(DownloadConfigurationDialogTest, AYearTypedIntoEitherDateFieldIsTheYearDownloaded) {
    auto notifier = std::make_shared<RecordingNotifier>();
    DownloadConfigurationDialog dialog(QStringLiteral("GBPUSD"), {provider("feed", "Feed", {"tick", "M1"})}, nullptr,
                                       {"tick", "ohlcv"}, notifier);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.start_date_edit->setDate(QDate(2024, 2, 4));
    dialog.end_date_edit->setDate(QDate(2024, 2, 5));
    for (QDateEdit* field : {dialog.start_date_edit, dialog.end_date_edit}) {
        auto* text = field->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        // A click on the year's second digit, then a year typed over it.
        QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier,
                          QPoint(text->fontMetrics().horizontalAdvance("2") + 2, text->height() / 2));
        QTest::keyClicks(text, "2019");
        EXPECT_EQ(field->date().year(), 2019) << field->accessibleName().toStdString();
    }
    EXPECT_EQ(dialog.start_date_edit->date(), QDate(2019, 2, 4));
    dialog.download_button->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << notifier->boxes.join('\n').toStdString();
    EXPECT_EQ(dialog.configuration().start_datetime.epoch_us(),
              std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::sys_days{std::chrono::year{2019} / 2 / 4}.time_since_epoch())
                  .count());
}

TEST(DownloadConfigurationDialogTest, AWholeDateTypedOverEitherFieldIsTheDateDownloaded) {
    auto notifier = std::make_shared<RecordingNotifier>();
    DownloadConfigurationDialog dialog(QStringLiteral("EURUSD"), {provider("feed", "Feed", {"tick", "M1"})}, nullptr,
                                       {"tick", "ohlcv"}, notifier);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // All of the field's text selected, then a date typed over it, year first.
    ASSERT_TRUE(test_support::type_over_field(*dialog.start_date_edit, QStringLiteral("2019-02-04")));
    ASSERT_TRUE(test_support::type_over_field(*dialog.end_date_edit, QStringLiteral("2019-02-06")));
    EXPECT_EQ(dialog.start_date_edit->date(), QDate(2019, 2, 4));
    EXPECT_EQ(dialog.end_date_edit->date(), QDate(2019, 2, 6));
    dialog.download_button->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << notifier->boxes.join('\n').toStdString();
    EXPECT_EQ(dialog.configuration().start_datetime.epoch_us(),
              std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::sys_days{std::chrono::year{2019} / 2 / 4}.time_since_epoch())
                  .count());
}

}  // namespace
}  // namespace tav::providers::ui
