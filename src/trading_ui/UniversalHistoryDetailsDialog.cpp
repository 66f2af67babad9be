// trading_ui/UniversalHistoryDetailsDialog.cpp
#include "trading_ui/UniversalHistoryDetailsDialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tav::trading_ui {

namespace {

constexpr const char* STYLE =
    "QDialog#historyDetailsDialog { background: #111722; color: #DCE5F1; }"
    "QDialog#historyDetailsDialog QLabel, QDialog#historyDetailsDialog QWidget { background: #111722; "
    "color: #DCE5F1; }"
    "QDialog#historyDetailsDialog QScrollArea { border: 1px solid #2B3748; }"
    "QDialog#historyDetailsDialog QPushButton { min-width: 80px; min-height: 28px; }";

}  // namespace

UniversalHistoryDetailsDialog::UniversalHistoryDetailsDialog(const trading::UniversalHistoryProjection& record,
                                                             trading::HistoryValueFormatter price_formatter,
                                                             trading::HistoryValueFormatter money_formatter,
                                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName("historyDetailsDialog");
    setWindowTitle("History Details");
    setModal(true);
    setMinimumWidth(520);
    setStyleSheet(STYLE);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setAccessibleName("History detail fields");
    auto* content = new QWidget(scroll_);
    form_ = new QFormLayout(content);
    form_->setHorizontalSpacing(16);
    const auto rows = trading::history_detail_rows(record, price_formatter, money_formatter);
    for (const trading::HistoryDetailRow& row : rows) {
        auto* value = new QLabel(QString::fromStdString(row.value), content);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form_->addRow(QString::fromStdString(row.label), value);
    }
    scroll_->setWidget(content);
    layout->addWidget(scroll_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    if (QPushButton* close = buttons_->button(QDialogButtonBox::Close)) {
        close->setDefault(true);
        close->setFocus();
    }
}

}  // namespace tav::trading_ui
