// app/ReplayControlPanel.cpp
#include "app/ReplayControlPanel.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "replay/ReplayShell.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "ui/guarded.hpp"

namespace tav::app {
namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPushButton* replay_button(const char* text, const char* accessible, const char* tooltip, bool enabled) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName("ReplayControlButton");
    button->setAccessibleName(QString::fromUtf8(accessible));
    button->setToolTip(QString::fromUtf8(tooltip));
    button->setEnabled(enabled);
    return button;
}

constexpr const char* PREVIOUS_TOOLTIP = "Previous Candle. Shortcut: Left Arrow.";

}  // namespace

std::string control_panel_mode_label(std::string_view simulation_mode) {
    if (simulation_mode == "Training Mode") {
        return "Training";
    }
    if (simulation_mode == "Realistic Mode") {
        return "Realistic";
    }
    if (simulation_mode == "Prop Firm Challenge") {
        return "Prop Firm";
    }
    return std::string(simulation_mode);
}

int control_panel_progress_value(std::string_view progress) {
    std::string text(progress);
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    return truncated < 0.0 ? 0 : truncated > 100.0 ? 100 : static_cast<int>(truncated);
}

ReplayControlPanel::ReplayControlPanel(std::string simulation_mode, ReplayPanelCommands commands, QWidget* parent)
    : WorkspaceControlPanel(parent), simulation_mode_(std::move(simulation_mode)), commands_(std::move(commands)) {
    setObjectName("FloatingPanel");
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);

    status_line_ = new QLabel(this);
    status_line_->setStyleSheet(
        "color: #F8FBFF; background: #182333; border: 1px solid #31445B; border-radius: 4px;"
        " font-family: 'Segoe UI'; font-size: 12px; font-weight: 750; padding: 3px 7px;");
    layout->addWidget(status_line_);

    auto* section = new QFrame(this);
    section->setObjectName("TicketSection");
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(2);
    for (int column = 0; column < 4; ++column) {
        grid->setColumnStretch(column, 1);
    }
    auto* title = new QLabel("Replay Controls", section);
    title->setObjectName("FieldLabel");
    title->setAccessibleName("Replay controls section");
    state_text_ = new QLabel("Ready | 0%", section);
    state_text_->setObjectName("FieldLabel");
    state_text_->setAccessibleName("Replay state");
    state_text_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(title, 0, 0, 1, 2);
    grid->addWidget(state_text_, 0, 2, 1, 2);

    auto* speed_label = new QLabel("Speed", section);
    speed_label->setObjectName("FieldLabel");
    speed_label->setAccessibleName("Playback Speed label");
    speed_ = new QComboBox(section);
    speed_->setObjectName("PlaybackSpeedCombo");
    speed_->setMaxVisibleItems(10);
    speed_->setAccessibleName("Playback Speed");
    speed_->setToolTip("Playback Speed. Select how quickly replay publishes candles or ticks.");
    for (const replay::ReplaySpeedPreset preset : replay::REPLAY_SPEED_PRESETS) {
        if (replay::is_max(preset)) {
            speed_->insertSeparator(speed_->count());
            speed_->addItem(qs(replay::MAX_REPLAY_SPEED_LABEL), qs(replay::MAX_REPLAY_SPEED));
        } else {
            speed_->addItem(QString::fromStdString(replay::replay_speed_label(preset)), replay::numeric_multiplier(preset));
        }
    }
    play_ = replay_button("Play", "Play Pause", "Play or pause replay. Shortcut: Space.", true);
    stop_ = replay_button("Stop", "Stop", "Stop replay playback. Uses the certified replay stop command.", true);
    grid->addWidget(speed_label, 1, 0);
    grid->addWidget(speed_, 1, 1);
    grid->addWidget(play_, 1, 2);
    grid->addWidget(stop_, 1, 3);

    previous_ = replay_button("Prev", "Previous Candle", PREVIOUS_TOOLTIP, false);
    next_ = replay_button("Next", "Next Candle", "Replay navigation is initializing.", false);
    next_tick_ = replay_button("Tick +", "Next Tick", "Next Tick is available during tick replay.", false);
    grid->addWidget(previous_, 2, 0);
    grid->addWidget(next_, 2, 1, 1, 2);
    grid->addWidget(next_tick_, 2, 3);
    previous_tick_ = replay_button(
        "Tick \u2212", "Previous Tick",
        "Previous Tick is a presentation placeholder until certified tick rewind is available.", false);
    mark_ = replay_button("Mark", "Bookmark Placeholder", "Bookmark placeholder for future replay navigation.", false);
    grid->addWidget(previous_tick_, 3, 0);
    grid->addWidget(mark_, 3, 3);

    progress_ = new QProgressBar(section);
    progress_->setObjectName("ReplayProgress");
    progress_->setAccessibleName("Replay progress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(4);
    grid->addWidget(progress_, 4, 0, 1, 4);
    layout->addWidget(section);

    connect(play_, &QPushButton::clicked, this, [this] { run("Play", commands_.toggle); });
    connect(stop_, &QPushButton::clicked, this, [this] { run("Stop", commands_.stop); });
    connect(previous_, &QPushButton::clicked, this, [this] { run("Prev", commands_.previous); });
    connect(next_, &QPushButton::clicked, this, [this] { run("Next", commands_.next); });
    connect(next_tick_, &QPushButton::clicked, this, [this] { run("Tick +", commands_.next_tick); });
    connect(speed_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (commands_.change_speed) {
            const std::string chosen = text.toStdString();
            run("Speed", [this, chosen] { commands_.change_speed(chosen); });
        }
    });
    set_replay_status(replay::REPLAY_STATUS_PAUSED);
}

void ReplayControlPanel::run(const char* name, const std::function<void()>& command) {
    if (command) {
        ui::run_guarded(std::string("ReplayControlPanel.") + name, command);
    }
}

QSize ReplayControlPanel::compact_size() const { return sizeHint().expandedTo(QSize(320, 150)); }

void ReplayControlPanel::show_replay_speed(const replay::ReplaySpeedValue& speed) {
    const replay::ReplaySpeedPreset preset = replay::replay_speed_preset(speed);
    const QVariant data = replay::is_max(preset) ? QVariant(qs(replay::MAX_REPLAY_SPEED))
                                                 : QVariant(replay::numeric_multiplier(preset));
    const int row = speed_->findData(data);
    if (row >= 0 && row != speed_->currentIndex()) {
        const QSignalBlocker blocker(speed_);
        speed_->setCurrentIndex(row);
    }
}

void ReplayControlPanel::set_replay_status(std::string_view status) {
    const char* icon = status == replay::REPLAY_STATUS_PLAYING  ? "\u25B6"
                       : status == replay::REPLAY_STATUS_PAUSED ? "\u23F8"
                                                                : "\u25A0";
    status_line_->setText(QString("Trading | %1 | %2 %3")
                              .arg(QString::fromStdString(control_panel_mode_label(simulation_mode_)),
                                   QString::fromUtf8(icon), qs(status)));
    const bool playing = status == replay::REPLAY_STATUS_PLAYING;
    play_->setText(playing ? "Pause" : "Play");
    play_->setAccessibleName(playing ? "Pause replay" : "Play replay");
}

void ReplayControlPanel::update_navigation_buttons(bool resume_enabled, bool previous_enabled, bool next_enabled,
                                                   std::string_view next_tooltip) {
    play_->setEnabled(resume_enabled);
    previous_->setEnabled(previous_enabled);
    previous_->setToolTip(previous_enabled ? QString(PREVIOUS_TOOLTIP) : qs(replay::PREVIOUS_BAR_DISABLED_MESSAGE));
    next_->setEnabled(next_enabled);
    next_->setToolTip(qs(next_tooltip));
    const bool tick = next_enabled && commands_.tick_mode && commands_.tick_mode();
    next_tick_->setEnabled(tick);
    next_tick_->setToolTip(tick ? "Next Tick advances the certified tick replay engine."
                                : "Next Tick is available when tick replay is paused and active.");
    previous_tick_->setEnabled(false);
}

void ReplayControlPanel::update_playback_summary(std::string_view status, std::string_view /*replay_time*/,
                                                 std::string_view /*speed*/, std::string_view progress,
                                                 std::string_view /*session_status*/, std::string_view /*mode*/) {
    state_text_->setText(qs(status) + " | " + qs(progress));
    progress_->setValue(control_panel_progress_value(progress));
}

}  // namespace tav::app
