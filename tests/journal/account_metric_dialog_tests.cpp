// The metric details dialog: title, the eleven read-only rows, the scroll area
// and the Close button that has the focus and closes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "journal/ui/AccountMetricDetailsDialog.hpp"

namespace tav::journal::ui {
namespace {

TEST(AccountMetricDetailsDialogTest, ShowsTheDefinitionAndCloses) {
    ASSERT_NE(QApplication::instance(), nullptr);
    AccountMetricDetailsDialog dialog("profit_factor", "4.00", std::nullopt, std::nullopt, std::string("USD"),
                                      {"Mixed currencies are not aggregated; conversion is unavailable."});
    EXPECT_EQ(dialog.windowTitle(), "Profit Factor Details");
    EXPECT_GE(dialog.minimumWidth(), 520);
    EXPECT_TRUE(dialog.isModal());
    ASSERT_NE(dialog.scroll_area(), nullptr);
    EXPECT_EQ(dialog.scroll_area()->accessibleName(), "Metric detail fields");
    EXPECT_TRUE(dialog.scroll_area()->widgetResizable());
    auto* form = dialog.scroll_area()->widget()->findChild<QFormLayout*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->rowCount(), 11);

    const std::pair<const char*, const char*> rows[] = {
        {"Metric", "Profit Factor"},
        {"Value", "4.00"},
        {"Supported", "Yes"},
        {"Classification", "C"},
        {"Canonical source", "UniversalHistoryProjection.gross_pl"},
        {"Date range", "All canonical history"},
        {"Account currency", "USD"},
        {"Data quality", "Mixed currencies are not aggregated; conversion is unavailable."},
    };
    for (const auto& [label, value] : rows) {
        QLabel* widget = dialog.value_label(label);
        ASSERT_NE(widget, nullptr) << label;
        EXPECT_EQ(widget->text().toStdString(), value) << label;
        EXPECT_TRUE(widget->wordWrap());
        EXPECT_TRUE(widget->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.focusWidget(), dialog.close_button());
    dialog.close_button()->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(AccountMetricDetailsDialogTest, UnknownKeyUsesTheFallback) {
    AccountMetricDetailsDialog dialog("average_hold_time", "-");
    EXPECT_EQ(dialog.windowTitle(), "Average Hold Time Details");
    EXPECT_EQ(dialog.value_label("Supported")->text(), "No");
    EXPECT_EQ(dialog.value_label("Definition")->text(), "No canonical definition is registered.");
    EXPECT_EQ(dialog.value_label("Account currency")->text(), "Not recorded");
    EXPECT_EQ(dialog.value_label("Data quality")->text(), "No known limitations");
}

}  // namespace
}  // namespace tav::journal::ui
