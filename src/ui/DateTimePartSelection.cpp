// ui/DateTimePartSelection.cpp
#include "ui/DateTimePartSelection.hpp"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLineEdit>
#include <QObject>

namespace tav::ui {
namespace {

class SelectDateTimePartOnClick final : public QObject {
public:
    explicit SelectDateTimePartOnClick(QDateTimeEdit& field) : QObject(&field), field_(field) {
        if (auto* text = field.findChild<QLineEdit*>()) {
            text->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (const auto* text = qobject_cast<QLineEdit*>(watched); text != nullptr && !text->hasSelectedText()) {
                field_.setSelectedSection(field_.currentSection());
            }
        }
        return false;
    }

private:
    QDateTimeEdit& field_;
};

}  // namespace

void select_part_on_click(QDateTimeEdit& field) { new SelectDateTimePartOnClick(field); }

}  // namespace tav::ui
