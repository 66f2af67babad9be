// ui/DecimalSpinBox.cpp
#include "ui/DecimalSpinBox.hpp"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>

#include "ui/window_status_bar.hpp"

namespace tav::ui {

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
    // "." as the decimal point, no grouping: the form every amount of the program is shown in.
    setLocale(QLocale::c());
    setGroupSeparatorShown(false);
    // The line editor tells of a keystroke before the box reads an amount
    // from it: the first one of an edit still finds the amount held before.
    // (The box checks its text on every write of it too, the program's own
    // writes included, so the check alone cannot tell when typing begins.)
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!held_before_edit_) held_before_edit_ = value();
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { held_before_edit_.reset(); });
}

QString DecimalSpinBox::plain_text(const QString& text, std::optional<core::TypedAmount>* reading) const {
    const qsizetype head = !prefix().isEmpty() && text.startsWith(prefix()) ? prefix().size() : 0;
    const qsizetype tail =
        !suffix().isEmpty() && text.size() - head >= suffix().size() && text.endsWith(suffix()) ? suffix().size() : 0;
    std::optional<core::TypedAmount> amount =
        core::read_typed_amount(text.mid(head, text.size() - head - tail).toStdString());
    QString plain;
    if (amount) plain = text.left(head) + QString::fromStdString(amount->plain) + text.right(tail);
    if (reading != nullptr) *reading = std::move(amount);
    return plain;
}

QValidator::State DecimalSpinBox::validate(QString& text, int& /*position*/) const {
    std::optional<core::TypedAmount> amount;
    QString plain = plain_text(text, &amount);
    if (!amount) return QValidator::Invalid;
    // The text stays as typed, so the cursor never moves; its plain reading is checked.
    int plain_position = static_cast<int>(plain.size());
    const QValidator::State state = QDoubleSpinBox::validate(plain, plain_position);
    if (state == QValidator::Invalid && amount->grouped) {
        // Thousands the field cannot hold ("1,500" lots): shown as typed and
        // not taken, so no keystroke turns them into an amount a thousand
        // times smaller.
        return QValidator::Intermediate;
    }
    return state == QValidator::Acceptable && !amount->complete ? QValidator::Intermediate : state;
}

double DecimalSpinBox::valueFromText(const QString& text) const {
    std::optional<core::TypedAmount> amount;
    const QString plain = plain_text(text, &amount);
    return QDoubleSpinBox::valueFromText(amount ? plain : text);
}

void DecimalSpinBox::fixup(QString& text) const {
    std::optional<core::TypedAmount> amount;
    QString plain = plain_text(text, &amount);
    if (amount && amount->grouped) {
        int position = static_cast<int>(plain.size());
        if (QDoubleSpinBox::validate(plain, position) != QValidator::Acceptable) {
            // Thousands the field cannot hold: the amount held before the
            // edit comes back, not one the digits typed on the way made
            // ("1,5" of "1,500", which the box took as it was typed). The
            // text put back is one the box takes, so leaving the box makes it
            // the box's amount again, and the amount its signal reports.
            const QString typed = text.mid(prefix().size(), text.size() - prefix().size() - suffix().size()).trimmed();
            const bool above = QString::fromStdString(amount->plain).toDouble() > maximum();
            const double kept = std::clamp(held_before_edit_.value_or(value()), minimum(), maximum());
            text = prefix() + textFromValue(kept) + suffix();
            announce_refusal(QStringLiteral("%1 is %2 %3, the %4 amount this box takes; it keeps %5.")
                                 .arg(typed, above ? QStringLiteral("more than") : QStringLiteral("less than"),
                                      textFromValue(above ? maximum() : minimum()),
                                      above ? QStringLiteral("largest") : QStringLiteral("smallest"),
                                      textFromValue(kept)));
            return;
        }
    }
    if (amount) text = plain;
    QDoubleSpinBox::fixup(text);
}

void DecimalSpinBox::announce_refusal(const QString& message) const {
    (void)show_in_window_status_bar(*this, message);
}

}  // namespace tav::ui
