// indicators/ui/IndicatorManagerDialog.cpp
#include "indicators/ui/IndicatorManagerDialog.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "indicators/IndicatorManager.hpp"
#include "indicators/setting_values.hpp"
#include "indicators/ui/IndicatorSettingsDialog.hpp"
#include "ui/guarded.hpp"

namespace tav::indicators {

std::optional<core::Json> run_indicator_settings_dialog(const std::string& type_id,
                                                        const std::optional<core::Json>& settings, QWidget* parent) {
    IndicatorSettingsDialog dialog(type_id, settings, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

IndicatorManagerDialog::IndicatorManagerDialog(IndicatorManager& manager, std::function<void()> refresh_indicators,
                                               QWidget* parent)
    : QDialog(parent), manager_(&manager), refresh_indicators_(std::move(refresh_indicators)) {
    setWindowTitle("Indicators");
    setModal(true);
    setMinimumWidth(420);
    auto* outer = new QVBoxLayout(this);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    rows_ = new QWidget;
    rows_->setObjectName("indicatorManagerRows");
    rows_layout_ = new QVBoxLayout(rows_);
    area->setWidget(rows_);
    outer->addWidget(area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    refresh_rows();
}

void IndicatorManagerDialog::refresh_rows() {
    while (QLayoutItem* item = rows_layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto& indicators = manager_->indicators();
    if (indicators.empty()) {
        rows_layout_->addWidget(new QLabel(NO_INDICATORS_ADDED, rows_));
        rows_layout_->addStretch(1);
        return;
    }
    for (const auto& indicator : indicators) {
        const std::string id = indicator->indicator_id();
        auto* row = new QWidget(rows_);
        row->setProperty("indicator_id", QString::fromStdString(id));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        const core::Json* colour = find_setting(indicator->settings(), "color");
        const QString colour_text =
            colour != nullptr && !colour->is_null() ? QString::fromStdString(setting_text(*colour)) : "#FFD700";
        auto* swatch = new QLabel("■", row);
        swatch->setStyleSheet(QStringLiteral("color:%1; font-size:18px;").arg(colour_text));
        layout->addWidget(swatch);
        layout->addWidget(new QLabel(QString::fromStdString(indicator->display_name()), row), 1);
        auto* toggle = new QPushButton(indicator->visible() ? "Hide" : "Show", row);
        auto* edit = new QPushButton("Edit", row);
        auto* remove = new QPushButton("Delete", row);
        connect(toggle, &QPushButton::clicked, this,
                ui::guarded("IndicatorManagerDialog.toggle", [this, id] { toggle_indicator(id); }));
        connect(edit, &QPushButton::clicked, this,
                ui::guarded("IndicatorManagerDialog.edit", [this, id] { edit_indicator(id); }));
        connect(remove, &QPushButton::clicked, this,
                ui::guarded("IndicatorManagerDialog.delete", [this, id] { delete_indicator(id); }));
        layout->addWidget(toggle);
        layout->addWidget(edit);
        layout->addWidget(remove);
        rows_layout_->addWidget(row);
    }
    rows_layout_->addStretch(1);
}

void IndicatorManagerDialog::guarded_change(const char* context, const std::function<void()>& change) {
    const bool ok = ui::run_guarded(context, [&] {
        change();
        if (refresh_indicators_) refresh_indicators_();
    });
    ui::run_guarded("IndicatorManagerDialog.refresh_rows", [this] { refresh_rows(); });
    if (ok) return;
    if (reporter_) {
        reporter_(INDICATOR_CHANGE_FAILED);
    } else {
        QMessageBox::warning(this, "Indicators", INDICATOR_CHANGE_FAILED);
    }
}

void IndicatorManagerDialog::toggle_indicator(const std::string& indicator_id) {
    BaseIndicator* indicator = manager_->find_indicator(indicator_id);
    if (indicator == nullptr) return;
    const bool visible = !indicator->visible();
    guarded_change("IndicatorManagerDialog.toggle_indicator",
                   [&] { manager_->set_indicator_visible(indicator_id, visible); });
}

void IndicatorManagerDialog::edit_indicator(const std::string& indicator_id) {
    BaseIndicator* indicator = manager_->find_indicator(indicator_id);
    if (indicator == nullptr) return;
    const std::string type(indicator->indicator_type());
    const core::Json current = indicator->settings();
    const std::optional<core::Json> values =
        editor_ ? editor_(type, current, this) : run_indicator_settings_dialog(type, current, this);
    if (!values) return;
    guarded_change("IndicatorManagerDialog.edit_indicator",
                   [&] { manager_->update_indicator_settings(indicator_id, *values); });
}

void IndicatorManagerDialog::delete_indicator(const std::string& indicator_id) {
    guarded_change("IndicatorManagerDialog.delete_indicator", [&] { manager_->remove_indicator(indicator_id); });
}

}  // namespace tav::indicators
