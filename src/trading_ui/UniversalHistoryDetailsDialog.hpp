// trading_ui/UniversalHistoryDetailsDialog.hpp
//
// "History Details": one universal history row in full, as a modal dialog
// the terminal opens for a double-clicked history row. Thirty labelled,
// selectable values in a scroll area and a Close button; absent values read
// "Not recorded" and internal identities are never shown.
#pragma once

#include <QDialog>

#include "trading/history/UniversalHistoryProjection.hpp"

class QDialogButtonBox;
class QFormLayout;
class QScrollArea;

namespace tav::trading_ui {

class UniversalHistoryDetailsDialog : public QDialog {
    Q_OBJECT

public:
    //! Without formatters prices and money show their text form.
    explicit UniversalHistoryDetailsDialog(const trading::UniversalHistoryProjection& record,
                                           trading::HistoryValueFormatter price_formatter = {},
                                           trading::HistoryValueFormatter money_formatter = {},
                                           QWidget* parent = nullptr);

    [[nodiscard]] QFormLayout* form() const noexcept { return form_; }
    [[nodiscard]] QScrollArea* scroll_area() const noexcept { return scroll_; }
    [[nodiscard]] QDialogButtonBox* buttons() const noexcept { return buttons_; }

private:
    QFormLayout* form_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace tav::trading_ui
