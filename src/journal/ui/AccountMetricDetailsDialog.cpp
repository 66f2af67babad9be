#include "journal/ui/AccountMetricDetailsDialog.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "journal/AccountAnalytics.hpp"

namespace tav::journal::ui {

AccountMetricDetailsDialog::AccountMetricDetailsDialog(const std::string& metric_key, const std::string& value_text,
                                                       const std::optional<core::UtcTime>& date_from,
                                                       const std::optional<core::UtcTime>& date_to,
                                                       const std::optional<std::string>& account_currency,
                                                       const std::vector<std::string>& data_quality, QWidget* parent)
    : QDialog(parent) {
    const ResolvedMetricDefinition definition = metric_definition(metric_key);
    setWindowTitle(QString::fromStdString(definition.name) + QStringLiteral(" Details"));
    setMinimumWidth(520);
    setModal(true);

    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    for (const auto& [label, value] :
         metric_detail_rows(metric_key, value_text, date_from, date_to, account_currency, data_quality)) {
        auto* value_widget = new QLabel(QString::fromStdString(value));
        value_widget->setWordWrap(true);
        value_widget->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const QString label_text = QString::fromStdString(label);
        form->addRow(label_text, value_widget);
        rows_.emplace_back(label_text, value_widget);
    }

    scroll_area_ = new QScrollArea;
    scroll_area_->setAccessibleName(QStringLiteral("Metric detail fields"));
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setWidget(fields);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    close_button_ = buttons->button(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll_area_);
    layout->addWidget(buttons);
    close_button_->setDefault(true);
    close_button_->setFocus();
}

QLabel* AccountMetricDetailsDialog::value_label(const QString& label) const {
    for (const auto& [text, widget] : rows_) {
        if (text == label) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace tav::journal::ui
