// app/ReplayControlPanel.hpp
//
// The floating control panel's replay section (header status line, speed
// selector, Play/Pause, Stop, Prev, Next, Tick -, Tick +, Mark, state text and
// progress bar) on a panel of its own, until the trading workspace brings
// the whole panel with its order ticket. Holds no replay state: every
// control calls one of the commands it is given, and the replay controls
// push what it shows. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/workspace_ports.hpp"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tav::app {

//! What the panel's controls call; empty entries do nothing.
struct ReplayPanelCommands {
    std::function<void()> toggle;
    std::function<void()> stop;
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> next_tick;
    //! The shown text of the speed selector ("5x", "\u26A1 MAX").
    std::function<void(const std::string&)> change_speed;
    //! Whether the replay runs in tick mode (Tick + needs it).
    std::function<bool()> tick_mode;
};

//! "Training" / "Realistic" / "Prop Firm", else the mode itself.
[[nodiscard]] std::string control_panel_mode_label(std::string_view simulation_mode);
//! The bar value of a progress text: "42%" -> 42, no number -> 0, clamped to 0..100.
[[nodiscard]] int control_panel_progress_value(std::string_view progress);

class ReplayControlPanel final : public WorkspaceControlPanel {
public:
    ReplayControlPanel(std::string simulation_mode, ReplayPanelCommands commands, QWidget* parent = nullptr);

    [[nodiscard]] QSize compact_size() const override;

    // --- ReplayControlPanelPort ---------------------------------------------------------
    [[nodiscard]] bool offers_speed() const override { return true; }
    void show_replay_speed(const replay::ReplaySpeedValue& speed) override;
    void set_replay_status(std::string_view status) override;
    [[nodiscard]] bool offers_navigation_buttons() const override { return true; }
    void update_navigation_buttons(bool resume_enabled, bool previous_enabled, bool next_enabled,
                                   std::string_view next_tooltip) override;
    [[nodiscard]] bool offers_playback_summary() const override { return true; }
    void update_playback_summary(std::string_view status, std::string_view replay_time, std::string_view speed,
                                 std::string_view progress, std::string_view session_status,
                                 std::string_view mode) override;

    // --- widgets, for checks ---------------------------------------------------------------
    [[nodiscard]] QLabel* status_line() const noexcept { return status_line_; }
    [[nodiscard]] QLabel* replay_state_text() const noexcept { return state_text_; }
    [[nodiscard]] QComboBox* speed_selector() const noexcept { return speed_; }
    [[nodiscard]] QPushButton* play_button() const noexcept { return play_; }
    [[nodiscard]] QPushButton* stop_button() const noexcept { return stop_; }
    [[nodiscard]] QPushButton* previous_button() const noexcept { return previous_; }
    [[nodiscard]] QPushButton* next_button() const noexcept { return next_; }
    [[nodiscard]] QPushButton* next_tick_button() const noexcept { return next_tick_; }
    [[nodiscard]] QProgressBar* progress_bar() const noexcept { return progress_; }

private:
    void run(const char* name, const std::function<void()>& command);

    std::string simulation_mode_;
    ReplayPanelCommands commands_;
    QLabel* status_line_ = nullptr;
    QLabel* state_text_ = nullptr;
    QComboBox* speed_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* previous_tick_ = nullptr;
    QPushButton* next_tick_ = nullptr;
    QPushButton* mark_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

}  // namespace tav::app
