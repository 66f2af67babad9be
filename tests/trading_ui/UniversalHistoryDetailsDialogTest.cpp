// "History Details": layout, values and the Close button.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "trading_ui/UniversalHistoryDetailsDialog.hpp"

namespace tav::trading_ui {
namespace {

QString value_at(const QFormLayout* form, int row) {
    const auto* item = form->itemAt(row, QFormLayout::FieldRole);
    const auto* label = item == nullptr ? nullptr : qobject_cast<QLabel*>(item->widget());
    return label == nullptr ? QString() : label->text();
}

TEST(UniversalHistoryDetailsDialogTest, ShowsEveryFieldAndClosesOnClose) {
    trading::UniversalHistoryProjection row;
    row.order_number = "10007";
    row.trade_id = "abcdefabcdefabcdefabcdefabcdefab";
    row.symbol = "EURUSD";
    row.entry_price = core::Decimal("1.10000");
    UniversalHistoryDetailsDialog dialog(row, [](const core::Decimal& d) { return "P " + d.to_string(); });

    EXPECT_EQ(dialog.windowTitle(), "History Details");
    EXPECT_EQ(dialog.objectName(), "historyDetailsDialog");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_GE(dialog.minimumWidth(), 520);
    EXPECT_EQ(dialog.scroll_area()->accessibleName(), "History detail fields");
    EXPECT_TRUE(dialog.scroll_area()->widgetResizable());

    const QFormLayout* form = dialog.form();
    ASSERT_EQ(form->rowCount(), 30);
    EXPECT_EQ(value_at(form, 0), "10007");
    EXPECT_EQ(value_at(form, 1), "Not recorded");
    EXPECT_EQ(value_at(form, 13), "P 1.10000");
    const auto* symbol = qobject_cast<QLabel*>(form->itemAt(2, QFormLayout::FieldRole)->widget());
    EXPECT_TRUE(symbol->wordWrap());
    EXPECT_TRUE(symbol->textInteractionFlags() & Qt::TextSelectableByMouse);

    QPushButton* close = dialog.buttons()->button(QDialogButtonBox::Close);
    ASSERT_NE(close, nullptr);
    dialog.show();
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace tav::trading_ui
