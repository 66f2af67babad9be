// ui/DateTimePartSelection.cpp
#include "ui/DateTimePartSelection.hpp"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace tav::ui {
namespace {

class TypedDateTimeParts final : public QObject {
public:
    explicit TypedDateTimeParts(QDateTimeEdit& field) : QObject(&field), field_(field) {
        field.installEventFilter(this);
        if (auto* text = field.findChild<QLineEdit*>()) {
            text->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (const auto* text = qobject_cast<QLineEdit*>(watched); text != nullptr && !text->hasSelectedText()) {
                field_.setSelectedSection(field_.currentSection());
            }
        } else if (event->type() == QEvent::KeyPress && watched == &field_) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers plain = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
            if (plain == Qt::NoModifier) {
                const QString typed = key->text();
                if (typed.size() == 1 && typed.front().isDigit()) {
                    narrow_selection_to_one_part();
                } else if (typed.size() == 1 && typed.front().isPrint() && !typed.front().isLetterOrNumber() &&
                           separator_already_passed(typed.front())) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    //! A full part moves the cursor on to the next one by itself ("2019" typed
    //! into the year leaves it at the month), so the separator typed next
    //! ("-") is the one already passed: it selects the part the cursor is in
    //! instead of skipping that part too.
    bool separator_already_passed(QChar separator) {
        QLineEdit* text = field_.findChild<QLineEdit*>();
        if (text == nullptr) {
            return false;
        }
        const int at = text->hasSelectedText() ? text->selectionStart() : text->cursorPosition();
        if (at <= 0 || text->text().at(at - 1) != separator) {
            return false;
        }
        field_.setSelectedSection(field_.currentSection());
        return true;
    }

    //! A selection over more than one part becomes the part it starts in,
    //! which the digit about to be typed then replaces.
    void narrow_selection_to_one_part() {
        QLineEdit* text = field_.findChild<QLineEdit*>();
        if (text == nullptr || !text->hasSelectedText()) {
            return;
        }
        const int start = text->selectionStart();
        const int length = static_cast<int>(text->selectedText().size());
        // The field follows the cursor to the part it stands in.
        text->setCursorPosition(start);
        const QDateTimeEdit::Section part = field_.currentSection();
        if (part == QDateTimeEdit::NoSection) {
            text->setSelection(start, length);
            return;
        }
        const int part_length = static_cast<int>(field_.sectionText(part).size());
        if (length == part_length) {
            text->setSelection(start, length);  // one part already: the plain field replaces it
            return;
        }
        field_.setSelectedSection(part);
    }

    QDateTimeEdit& field_;
};

}  // namespace

void take_typed_parts(QDateTimeEdit& field) { new TypedDateTimeParts(field); }

}  // namespace tav::ui
