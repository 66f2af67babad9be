// setup/ui/wizard_page_frame.hpp
//
// The frame every step page of the replay setup wizard is built from: the
// progress strip, the heading, the information banner, settings cards and
// the validation label. Looks come from the application style sheet through
// the object names set here, so a page only has to pick its parts.
#pragma once

#include <QString>
#include <QStringList>

class QFrame;
class QKeyEvent;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tav::setup_ui {

inline constexpr int WIZARD_STEP_COUNT = 7;

//! "Market", "Symbol", "Dataset", "Replay", "Trading", "Account", "Summary".
[[nodiscard]] const QStringList& progress_step_labels();

//! Gives `page` the object name "WizardContent" and a vertical layout with
//! the standard margins and spacing (22 for the market step), then adds the
//! progress strip and the heading of `step` (1 to 7) and, on steps 1, 4, 5
//! and 6, the information banner with `banner`. Returns the layout.
QVBoxLayout* build_step_page(QWidget& page, int step, const QString& title, const QString& subtitle,
                             const QString& banner = {});

//! The progress strip of `step`: earlier bubbles complete, its own current,
//! later ones future (on the summary every earlier bubble is complete).
QWidget* make_progress_strip(int step);

//! A "WizardSettingsCard" frame whose first line is `title`; `body` receives its layout.
QFrame* make_settings_card(const QString& title, QVBoxLayout** body);

QLabel* make_section_label(const QString& text);
QLabel* make_detail_value(const QString& text);
//! The word-wrapped "WizardValidationLabel" of steps 4 and 6.
QLabel* make_validation_label();

//! Return, Enter or Space without modifiers: the keys that choose a card or a row.
[[nodiscard]] bool is_choice_key(const QKeyEvent& event);

//! Makes the style sheet look at the widget again after a name or property change.
void repolish(QWidget& widget);

}  // namespace tav::setup_ui
