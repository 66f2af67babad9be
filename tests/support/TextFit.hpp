// support/TextFit.hpp
//
// Texts a user cannot read whole: a label, button or table header whose text
// needs more room than the widget was given, and characters that the widget's
// font has no glyph for (they show as empty boxes). Tests lay a window out at
// a given size and list what does not fit.
#pragma once

#include <algorithm>

#include <QAbstractButton>
#include <QPixmap>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>


namespace tav::test_support {

namespace detail {

inline QString describe(const QWidget& widget, const QString& text, int needed, int available) {
    const QString name = widget.objectName().isEmpty() ? QString::fromUtf8(widget.metaObject()->className())
                                                       : widget.objectName();
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name, text).arg(needed).arg(available);
}

//! The widest word of `text`: word wrapping never breaks inside it.
inline int widest_word(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

}  // namespace detail

//! Every label, button and header section shown inside `root` whose text is cut.
inline QStringList clipped_texts(const QWidget& root) {
    QStringList clipped;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || !label->pixmap().isNull()) {
            continue;
        }
        const QString text = label->text();
        if (label->wordWrap()) {
            const int room = label->contentsRect().width() - 2 * label->margin();
            const int word = detail::widest_word(label->fontMetrics(), label->text());
            // A breaking label splits a word wider than its line; it is cut only at the bottom.
            const bool breaks_words = label->inherits("tav::ui::BreakingLabel");
            if (word > room && !breaks_words) {
                clipped << detail::describe(*label, text, word, room);
            }
            const int height = label->heightForWidth(label->width());
            if (height > label->height()) {
                clipped << detail::describe(*label, text, height, label->height()) + QStringLiteral(" (height)");
            }
        } else if (label->sizeHint().width() > label->width()) {
            clipped << detail::describe(*label, text, label->sizeHint().width(), label->width());
        }
    }
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) {
            continue;
        }
        QSize hint = button->sizeHint();
        if (button->minimumSize() == button->maximumSize()) {
            // A button of a fixed size (a symbol button) is measured by its text alone.
            hint = button->fontMetrics().size(Qt::TextSingleLine, button->text()) + QSize(4, 4);
        }
        if (hint.width() > button->width()) {
            clipped << detail::describe(*button, button->text(), hint.width(), button->width());
        }
        if (hint.height() > button->height()) {
            clipped << detail::describe(*button, button->text(), hint.height(), button->height()) +
                           QStringLiteral(" (height)");
        }
    }
    // A header section paints its text centred inside its padding and clips it
    // there: a cut text runs into the section's inner edges, a whole one keeps
    // clear of them. Read from the painted header, whatever font it painted in.
    for (QHeaderView* header : root.findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(&root) || header->orientation() != Qt::Horizontal || header->model() == nullptr) {
            continue;
        }
        const QImage painted = header->grab().toImage();
        const auto bright_column = [&painted](int x) {
            for (int y = 2; y < painted.height() - 2; ++y) {
                if (x >= 0 && x < painted.width() && painted.pixelColor(x, y).lightness() > 110) {
                    return true;
                }
            }
            return false;
        };
        for (int section = 0; section < header->count(); ++section) {
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (header->isSectionHidden(section) || text.isEmpty() ||
                (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)) {
                continue;
            }
            const int left = header->sectionViewportPosition(section);
            const int right = left + header->sectionSize(section) - 1;
            if (right >= painted.width()) {
                continue;  // scrolled out of view
            }
            if (bright_column(left + 4) || bright_column(right - 5)) {
                clipped << detail::describe(*header, text, 0, header->sectionSize(section)) +
                               QStringLiteral(" (text reaches the section's edge)");
            }
        }
    }
    return clipped;
}

//! The characters of `text` that `widget`'s own font cannot draw.
inline QString missing_glyphs(const QWidget& widget, const QString& text) {
    const QFontMetrics metrics(widget.font());
    QString missing;
    for (const char32_t ch : text.toUcs4()) {
        if (!QChar::isSpace(ch) && !metrics.inFontUcs4(ch)) {
            missing += QString::fromUcs4(&ch, 1);
        }
    }
    return missing;
}

}  // namespace tav::test_support
