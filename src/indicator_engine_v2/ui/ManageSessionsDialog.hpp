// indicator_engine_v2/ui/ManageSessionsDialog.hpp
//
// The modal live-preview editor of the three built-in market sessions. Every
// change goes to the session presets at once, so the chart's overlays follow
// while the user edits; Apply fixes the state reached and Cancel returns all
// three sessions to the last fixed state. Times are stored in UTC and shown in
// the workspace's replay time zone, anchored on the date of a reference instant.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimeEdit;

namespace tav::indicator_engine_v2 {

class SessionPresetManager;

using SessionChangedCallback = std::function<void()>;
using ReplayTimezoneProvider = std::function<std::string()>;
using ReferenceInstantProvider = std::function<core::UtcTime()>;
//! Asks the user for a colour; returns "#rrggbb", or empty text when cancelled.
using SessionColorChooser = std::function<std::string(QWidget* parent)>;

extern const char* const SESSION_MANAGER_STYLE;

//! What the dialog shows of one session.
struct SessionDisplayState {
    std::string session_id;
    bool enabled = false;
    std::string open_time;   //!< "HH:MM" in the replay zone
    std::string close_time;  //!< "HH:MM" in the replay zone
    std::string stored_open_time;   //!< "HH:MM" in UTC, as held by the presets
    std::string stored_close_time;  //!< "HH:MM" in UTC
    std::string color;
    int alpha = 42;
    bool border_visible = true;
    bool background_visible = true;
    bool label_visible = true;
    std::string replay_timezone;
};

class ManageSessionsDialog : public QDialog {
    Q_OBJECT
public:
    ManageSessionsDialog(SessionPresetManager& sessions, SessionChangedCallback on_changed = {},
                         ReplayTimezoneProvider replay_timezone_provider = {},
                         ReferenceInstantProvider reference_datetime_provider = {}, QWidget* parent = nullptr);

    [[nodiscard]] std::string selected_session_id() const;
    //! Takes the presets' current state as the new baseline.
    void apply();
    //! Restores the baseline, tells the chart and closes as rejected.
    void reject() override;
    void accept() override;
    //! The colour button: asks for a colour and applies it as an edit.
    void choose_color();
    //! Reloads the selected session's display for a changed replay time zone.
    void refresh_replay_timezone();

    [[nodiscard]] SessionDisplayState display_state(const std::string& session_id) const;
    //! Replaces the platform colour dialog (tests script the answer).
    void set_color_chooser(SessionColorChooser chooser) { color_chooser_ = std::move(chooser); }

    // The widgets, for the workspace's tests and accessibility checks.
    [[nodiscard]] QComboBox* session_combo() const { return session_combo_; }
    [[nodiscard]] QCheckBox* enabled_check() const { return enabled_check_; }
    [[nodiscard]] QTimeEdit* open_time_edit() const { return open_time_edit_; }
    [[nodiscard]] QTimeEdit* close_time_edit() const { return close_time_edit_; }
    [[nodiscard]] QPushButton* color_button() const { return color_button_; }
    [[nodiscard]] QSlider* opacity_slider() const { return opacity_slider_; }
    [[nodiscard]] QLabel* opacity_value_label() const { return opacity_value_label_; }
    [[nodiscard]] QCheckBox* border_check() const { return border_check_; }
    [[nodiscard]] QCheckBox* background_check() const { return background_check_; }
    [[nodiscard]] QCheckBox* label_check() const { return label_check_; }
    [[nodiscard]] QLabel* timezone_label() const { return timezone_label_; }
    [[nodiscard]] QDialogButtonBox* button_box() const { return button_box_; }

private:
    void build_layout();
    void load_selected();
    void on_enabled_toggled(bool checked);
    void apply_edit();
    void redraw_color_button();
    void notify_changed();
    [[nodiscard]] std::string replay_timezone() const;
    [[nodiscard]] core::UtcTime reference() const;
    void guarded_edit(const char* context, const std::function<void()>& edit);

    SessionPresetManager* sessions_;
    SessionChangedCallback on_changed_;
    ReplayTimezoneProvider replay_timezone_provider_;
    ReferenceInstantProvider reference_datetime_provider_;
    SessionColorChooser color_chooser_;
    core::Json baseline_;
    std::string selected_color_;
    SessionDisplayState loaded_;
    bool loading_ = false;
    bool closing_ = false;

    QComboBox* session_combo_ = nullptr;
    QCheckBox* enabled_check_ = nullptr;
    QTimeEdit* open_time_edit_ = nullptr;
    QTimeEdit* close_time_edit_ = nullptr;
    QPushButton* color_button_ = nullptr;
    QSlider* opacity_slider_ = nullptr;
    QLabel* opacity_value_label_ = nullptr;
    QCheckBox* border_check_ = nullptr;
    QCheckBox* background_check_ = nullptr;
    QCheckBox* label_check_ = nullptr;
    QLabel* timezone_label_ = nullptr;
    QDialogButtonBox* button_box_ = nullptr;
};

}  // namespace tav::indicator_engine_v2
