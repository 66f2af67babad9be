// indicator_engine_v2/ui/ManageSessionsDialog.cpp
#include "indicator_engine_v2/ui/ManageSessionsDialog.hpp"

#include <chrono>

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicators/session_manager_values.hpp"
#include "indicators/setting_values.hpp"
#include "ui/DateTimePartSelection.hpp"
#include "ui/guarded.hpp"

namespace tav::indicator_engine_v2 {

const char* const SESSION_MANAGER_STYLE = R"(
QDialog#sessionManagerDialog { background: #161B22; color: #DDE3EE; }
QDialog#sessionManagerDialog QLabel, QDialog#sessionManagerDialog QCheckBox { color: #DDE3EE; font-size: 13px; }
QDialog#sessionManagerDialog QComboBox, QDialog#sessionManagerDialog QTimeEdit, QDialog#sessionManagerDialog QPushButton {
    min-height: 28px; padding: 2px 9px; color: #DDE3EE; background: #21262D;
    border: 1px solid #3A424E; border-radius: 4px;
}
QDialog#sessionManagerDialog QComboBox:focus, QDialog#sessionManagerDialog QTimeEdit:focus,
QDialog#sessionManagerDialog QPushButton:focus { border-color: #58A6FF; }
QDialog#sessionManagerDialog QPushButton:hover { background: #2D333B; }
QDialog#sessionManagerDialog QSlider::groove:horizontal { height: 4px; background: #3A424E; border-radius: 2px; }
QDialog#sessionManagerDialog QSlider::handle:horizontal { width: 14px; margin: -5px 0; background: #58A6FF; border-radius: 7px; }
QDialog#sessionManagerDialog QDialogButtonBox QPushButton { min-width: 76px; }
)";

namespace {

std::string text_setting(const core::Json& settings, std::string_view key, const std::string& fallback) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : fallback;
}

int int_setting(const core::Json& settings, std::string_view key, int fallback) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value != nullptr && value->is_number() ? value->get<int>() : fallback;
}

bool flag_setting(const core::Json& settings, std::string_view key, bool fallback) {
    const core::Json* value = indicators::find_setting(settings, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

QTime to_qtime(const std::string& text) { return QTime::fromString(QString::fromStdString(text), "HH:mm"); }

std::string from_qtime(const QTime& time) { return time.toString("HH:mm").toStdString(); }

std::string platform_color_choice(QWidget* parent) {
    const QColor chosen = QColorDialog::getColor(Qt::white, parent);
    return chosen.isValid() ? chosen.name(QColor::HexRgb).toLower().toStdString() : std::string();
}

}  // namespace

ManageSessionsDialog::ManageSessionsDialog(SessionPresetManager& sessions, SessionChangedCallback on_changed,
                                           ReplayTimezoneProvider replay_timezone_provider,
                                           ReferenceInstantProvider reference_datetime_provider, QWidget* parent)
    : QDialog(parent),
      sessions_(&sessions),
      on_changed_(std::move(on_changed)),
      replay_timezone_provider_(std::move(replay_timezone_provider)),
      reference_datetime_provider_(std::move(reference_datetime_provider)),
      color_chooser_(platform_color_choice),
      baseline_(sessions.export_state()) {
    build_layout();
    load_selected();
}

void ManageSessionsDialog::build_layout() {
    setWindowTitle("Manage Sessions");
    setObjectName("sessionManagerDialog");
    setMinimumWidth(440);
    setStyleSheet(SESSION_MANAGER_STYLE);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* form = new QFormLayout();
    form->setHorizontalSpacing(28);
    form->setVerticalSpacing(13);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    session_combo_ = new QComboBox(this);
    for (const SessionPreset& preset : sessions_->presets()) {
        session_combo_->addItem(QString::fromStdString(preset.display_name), QString::fromStdString(preset.session_id));
    }
    enabled_check_ = new QCheckBox(this);
    open_time_edit_ = new QTimeEdit(this);
    open_time_edit_->setDisplayFormat("HH:mm");
    close_time_edit_ = new QTimeEdit(this);
    close_time_edit_->setDisplayFormat("HH:mm");
    tav::ui::take_typed_parts(*open_time_edit_);
    tav::ui::take_typed_parts(*close_time_edit_);
    color_button_ = new QPushButton(this);
    opacity_slider_ = new QSlider(Qt::Horizontal, this);
    opacity_slider_->setRange(0, 255);
    opacity_value_label_ = new QLabel(this);
    auto* opacity_row = new QHBoxLayout();
    opacity_row->addWidget(opacity_slider_, 1);
    opacity_row->addWidget(opacity_value_label_);
    border_check_ = new QCheckBox(this);
    background_check_ = new QCheckBox(this);
    label_check_ = new QCheckBox(this);
    timezone_label_ = new QLabel(this);

    form->addRow("Session", session_combo_);
    form->addRow("Enabled", enabled_check_);
    form->addRow("Open Time", open_time_edit_);
    form->addRow("Close Time", close_time_edit_);
    form->addRow("Color", color_button_);
    form->addRow("Opacity", opacity_row);
    form->addRow("Border", border_check_);
    form->addRow("Background", background_check_);
    form->addRow("Label", label_check_);
    form->addRow("Replay Time Zone", timezone_label_);
    column->addLayout(form);

    button_box_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    column->addWidget(button_box_);

    setTabOrder(session_combo_, enabled_check_);
    setTabOrder(enabled_check_, open_time_edit_);
    setTabOrder(open_time_edit_, close_time_edit_);
    setTabOrder(close_time_edit_, color_button_);
    setTabOrder(color_button_, opacity_slider_);
    setTabOrder(opacity_slider_, border_check_);
    setTabOrder(border_check_, background_check_);
    setTabOrder(background_check_, label_check_);
    setTabOrder(label_check_, button_box_->button(QDialogButtonBox::Ok));

    connect(session_combo_, &QComboBox::currentIndexChanged, this,
            ui::guarded("session selection", [this] { load_selected(); }));
    connect(enabled_check_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!loading_) guarded_edit("session enabled", [&] { on_enabled_toggled(checked); });
    });
    const auto edit = [this] {
        if (!loading_) guarded_edit("session edit", [this] { apply_edit(); });
    };
    connect(open_time_edit_, &QTimeEdit::timeChanged, this, edit);
    connect(close_time_edit_, &QTimeEdit::timeChanged, this, edit);
    connect(opacity_slider_, &QSlider::valueChanged, this, edit);
    connect(border_check_, &QCheckBox::toggled, this, edit);
    connect(background_check_, &QCheckBox::toggled, this, edit);
    connect(label_check_, &QCheckBox::toggled, this, edit);
    connect(color_button_, &QPushButton::clicked, this, ui::guarded("session colour", [this] { choose_color(); }));
    connect(button_box_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            ui::guarded("session apply", [this] { apply(); }));
    connect(button_box_, &QDialogButtonBox::accepted, this, &ManageSessionsDialog::accept);
    connect(button_box_, &QDialogButtonBox::rejected, this, &ManageSessionsDialog::reject);
    auto* apply_shortcut = new QShortcut(QKeySequence("Ctrl+Return"), this);
    connect(apply_shortcut, &QShortcut::activated, this, ui::guarded("session apply", [this] { apply(); }));
}

std::string ManageSessionsDialog::selected_session_id() const {
    return session_combo_->currentData().toString().toStdString();
}

std::string ManageSessionsDialog::replay_timezone() const {
    return replay_timezone_provider_ ? replay_timezone_provider_() : std::string("UTC");
}

core::UtcTime ManageSessionsDialog::reference() const {
    if (reference_datetime_provider_) return reference_datetime_provider_();
    return std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
}

SessionDisplayState ManageSessionsDialog::display_state(const std::string& session_id) const {
    const SessionPreset& preset = session_preset(session_id);
    const auto config = sessions_->config_for(session_id);
    const core::Json settings = config ? config->settings : preset.settings();
    SessionDisplayState state;
    state.session_id = preset.session_id;
    state.enabled = config ? config->enabled : false;
    state.replay_timezone = replay_timezone();
    const core::UtcTime at = reference();
    state.stored_open_time = text_setting(settings, "start_time", preset.start_time);
    state.stored_close_time = text_setting(settings, "end_time", preset.end_time);
    state.open_time = indicators::session_time_to_display(state.stored_open_time, state.replay_timezone, at);
    state.close_time = indicators::session_time_to_display(state.stored_close_time, state.replay_timezone, at);
    state.color = text_setting(settings, "color", preset.color);
    state.alpha = int_setting(settings, "alpha", preset.alpha);
    state.border_visible = flag_setting(settings, "border_visible", preset.border_visible);
    state.background_visible = flag_setting(settings, "background_visible", preset.background_visible);
    state.label_visible = flag_setting(settings, "label_visible", preset.label_visible);
    return state;
}

void ManageSessionsDialog::load_selected() {
    const std::string id = selected_session_id();
    if (id.empty()) return;
    loading_ = true;
    try {
        loaded_ = display_state(id);
        enabled_check_->setChecked(loaded_.enabled);
        open_time_edit_->setTime(to_qtime(loaded_.open_time));
        close_time_edit_->setTime(to_qtime(loaded_.close_time));
        opacity_slider_->setValue(loaded_.alpha);
        opacity_value_label_->setText(QString::number(opacity_slider_->value()));
        border_check_->setChecked(loaded_.border_visible);
        background_check_->setChecked(loaded_.background_visible);
        label_check_->setChecked(loaded_.label_visible);
        timezone_label_->setText(QString::fromStdString(loaded_.replay_timezone));
        selected_color_ = loaded_.color;
        redraw_color_button();
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

void ManageSessionsDialog::refresh_replay_timezone() { load_selected(); }

void ManageSessionsDialog::guarded_edit(const char* context, const std::function<void()>& edit) {
    // A refused edit leaves the presets as they were; the widgets show them again.
    ui::run_guarded(context, edit, [this](const std::string&) {
        ui::run_guarded("session reload", [this] { load_selected(); });
    });
}

void ManageSessionsDialog::notify_changed() {
    if (on_changed_) on_changed_();
}

void ManageSessionsDialog::on_enabled_toggled(bool checked) {
    const std::string id = selected_session_id();
    if (checked) {
        (void)sessions_->enable(id);
    } else {
        (void)sessions_->disable(id);
    }
    loaded_.enabled = checked;
    notify_changed();
}

void ManageSessionsDialog::apply_edit() {
    const std::string id = selected_session_id();
    opacity_value_label_->setText(QString::number(opacity_slider_->value()));
    const bool enabled = enabled_check_->isChecked();
    const std::string zone = replay_timezone();
    const core::UtcTime at = reference();
    // A time the user left alone keeps its stored UTC text: converting it back
    // on another date could move it by an hour across a daylight-saving change.
    const std::string open_display = from_qtime(open_time_edit_->time());
    const std::string close_display = from_qtime(close_time_edit_->time());
    const std::string open_utc =
        indicators::edited_session_time(open_display, loaded_.open_time, loaded_.stored_open_time, zone, at);
    const std::string close_utc =
        indicators::edited_session_time(close_display, loaded_.close_time, loaded_.stored_close_time, zone, at);
    core::Json settings = core::Json::object();
    settings["start_time"] = open_utc;
    settings["end_time"] = close_utc;
    settings["color"] = selected_color_;
    settings["alpha"] = opacity_slider_->value();
    settings["border_visible"] = border_check_->isChecked();
    settings["background_visible"] = background_check_->isChecked();
    settings["label_visible"] = label_check_->isChecked();
    (void)sessions_->configure(id, settings);
    if (!enabled) {
        (void)sessions_->disable(id);
    }
    loaded_.open_time = open_display;
    loaded_.close_time = close_display;
    loaded_.stored_open_time = open_utc;
    loaded_.stored_close_time = close_utc;
    notify_changed();
}

void ManageSessionsDialog::choose_color() {
    const std::string chosen = color_chooser_ ? color_chooser_(this) : std::string();
    if (chosen.empty()) return;
    const QColor color(QString::fromStdString(chosen));
    if (!color.isValid()) return;
    selected_color_ = color.name(QColor::HexRgb).toLower().toStdString();
    redraw_color_button();
    guarded_edit("session colour", [this] { apply_edit(); });
}

void ManageSessionsDialog::redraw_color_button() {
    // Only a strict "#RRGGBB" text reaches the style sheet.
    const std::string shown = indicators::style_sheet_color(selected_color_);
    color_button_->setText(QString::fromStdString(selected_color_).toUpper());
    color_button_->setStyleSheet(QString("QPushButton { background: %1; color: #FFFFFF; border: 1px solid #59636F; }")
                                     .arg(QString::fromStdString(shown)));
}

void ManageSessionsDialog::apply() { baseline_ = sessions_->export_state(); }

void ManageSessionsDialog::accept() {
    ui::run_guarded("session apply", [this] { apply(); });
    QDialog::accept();
}

void ManageSessionsDialog::reject() {
    if (closing_) {
        QDialog::reject();
        return;
    }
    closing_ = true;
    ui::run_guarded("session cancel", [this] {
        sessions_->restore_state(baseline_);
        notify_changed();
    });
    closing_ = false;
    QDialog::reject();
}

}  // namespace tav::indicator_engine_v2
