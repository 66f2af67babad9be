// ui/DecimalSpinBox.cpp
#include "ui/DecimalSpinBox.hpp"

#include <QLocale>

namespace tav::ui {

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : QDoubleSpinBox(parent) { setGroupSeparatorShown(false); }

QString DecimalSpinBox::with_decimal_point(const QString& text) const {
    const QString point = locale().decimalPoint();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'.' || c == u',') {
            out += point;
        } else {
            out += c;
        }
    }
    return out;
}

QValidator::State DecimalSpinBox::validate(QString& text, int& position) const {
    const qsizetype head = !prefix().isEmpty() && text.startsWith(prefix()) ? prefix().size() : 0;
    const qsizetype tail =
        !suffix().isEmpty() && text.size() - head >= suffix().size() && text.endsWith(suffix()) ? suffix().size() : 0;
    const QString number = with_decimal_point(text.mid(head, text.size() - head - tail));
    const QString point = locale().decimalPoint();
    if (number.count(point) > 1) return QValidator::Invalid;
    // Only the separators change and the decimal point is one character, so
    // the cursor keeps its place.
    if (point.size() == 1) text = text.left(head) + number + text.right(tail);
    return QDoubleSpinBox::validate(text, position);
}

double DecimalSpinBox::valueFromText(const QString& text) const {
    return QDoubleSpinBox::valueFromText(with_decimal_point(text));
}

void DecimalSpinBox::fixup(QString& text) const {
    text = with_decimal_point(text);
    QDoubleSpinBox::fixup(text);
}

}  // namespace tav::ui
