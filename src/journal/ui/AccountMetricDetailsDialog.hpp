// journal/ui/AccountMetricDetailsDialog.hpp
//
// A read-only modal dialog showing one account metric: the value the caller
// formatted, with the metric's registered definition (or the fallback for an
// unknown key), the date range, the account currency and the data-quality
// notes. The caller runs it; the user closes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/UtcTime.hpp"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tav::journal::ui {

class AccountMetricDetailsDialog : public QDialog {
    Q_OBJECT

public:
    AccountMetricDetailsDialog(const std::string& metric_key, const std::string& value_text,
                               const std::optional<core::UtcTime>& date_from = std::nullopt,
                               const std::optional<core::UtcTime>& date_to = std::nullopt,
                               const std::optional<std::string>& account_currency = std::nullopt,
                               const std::vector<std::string>& data_quality = {}, QWidget* parent = nullptr);

    //! The value label of the form row `label` ("Metric", "Value", ...); null
    //! for no such row.
    [[nodiscard]] QLabel* value_label(const QString& label) const;
    [[nodiscard]] QPushButton* close_button() const noexcept { return close_button_; }
    [[nodiscard]] QScrollArea* scroll_area() const noexcept { return scroll_area_; }

private:
    std::vector<std::pair<QString, QLabel*>> rows_;
    QPushButton* close_button_ = nullptr;
    QScrollArea* scroll_area_ = nullptr;
};

}  // namespace tav::journal::ui
