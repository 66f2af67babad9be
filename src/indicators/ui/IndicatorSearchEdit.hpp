// indicators/ui/IndicatorSearchEdit.hpp
//
// The search field at the top of the indicator library menu. Down and Tab
// move the keyboard selection forward, Up back, Return and Enter activate the
// selection, Escape clears the text or, when there is none, closes the menu;
// every other key edits the text.
#pragma once

#include <QLineEdit>

namespace tav::indicators {

class IndicatorLibraryMenuController;

class IndicatorSearchEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit IndicatorSearchEdit(IndicatorLibraryMenuController& controller, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    //! True when the key was one of the menu's keys and was handled.
    bool handle_menu_key(QKeyEvent* event);

    IndicatorLibraryMenuController* controller_;
};

}  // namespace tav::indicators
