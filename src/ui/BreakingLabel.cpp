// ui/BreakingLabel.cpp
#include "ui/BreakingLabel.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace tav::ui {
namespace {

QTextOption breaking_option(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

//! Lays `text` out in lines of at most `width` pixels; returns the height used.
qreal lay_out(QTextLayout& layout, qreal width) {
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

//! The label's text as a text layout lays it out: a layout breaks lines at
//! line separators only, and would run the lines of a "\n" together.
QString layout_text(QString text) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

}  // namespace

BreakingLabel::BreakingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int BreakingLabel::horizontal_frame() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

int BreakingLabel::vertical_frame() const {
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

int BreakingLabel::text_height(int text_width) const {
    QTextLayout layout(layout_text(text()), font());
    layout.setTextOption(breaking_option(alignment()));
    return static_cast<int>(std::ceil(lay_out(layout, std::max(1, text_width))));
}

int BreakingLabel::heightForWidth(int width) const {
    return text_height(width - horizontal_frame()) + vertical_frame();
}

QSize BreakingLabel::minimumSizeHint() const {
    QSize size = QLabel::minimumSizeHint();
    size.setWidth(std::min(size.width(), LONG_WORD_WIDTH + horizontal_frame()));
    return size;
}

void BreakingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    drawFrame(&painter);

    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(layout_text(text()), font());
    layout.setTextOption(breaking_option(alignment()));
    const qreal height = lay_out(layout, area.width());
    qreal top = area.top();
    if (alignment() & Qt::AlignVCenter) {
        top += (area.height() - height) / 2;
    } else if (alignment() & Qt::AlignBottom) {
        top += area.height() - height;
    }
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(area.left(), top));
}

}  // namespace tav::ui
