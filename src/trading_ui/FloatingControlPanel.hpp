// trading_ui/FloatingControlPanel.hpp
//
// The floating trading and replay control surface of the replay workspace:
// the order ticket (balance, risk percent, size, the sizing segments, the
// instrument metrics, risk and reward, BUY, SELL, CLOSE), the replay controls
// (speed, play or pause, stop, stepping, progress) and the news notice. It
// collapses into a mini strip with the six most used commands.
//
// The panel holds no trading or replay state. Every control calls one of the
// `ControlPanelActions` (an unset action does nothing); the workspace writes
// what the ticket shows through `ControlPanelPort`, the replay controls
// through `replay::ReplayControlPanelPort`. The window that owns the panel is
// reached through `ControlPanelOwnerHooks` (hide, movement area), so the
// panel works as well without one.
//
// Dragging happens through the header only and keeps a grab area of the
// header inside the available screen area; collapsing and expanding keep it
// inside the owner's movement area. GUI thread only; every slot and event
// handler is an exception boundary.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace tav::trading_ui {

inline constexpr QSize TRADING_PANEL_COMPACT_EXPANDED_SIZE{352, 468};
inline constexpr QSize TRADING_PANEL_MINI_SIZE{312, 126};
inline constexpr int TRADING_PANEL_METRIC_ROWS = 6;
inline constexpr std::array<std::string_view, 9> TRADING_PANEL_TIMEFRAMES{"M1", "M5",  "M15", "M30", "H1",
                                                                          "H4", "D1", "W1",  "MN1"};
inline constexpr std::string_view PREVIOUS_BAR_UNAVAILABLE_TOOLTIP =
    "Previous Bar will return in a future replay checkpoint update.";

//! What the panel's controls call. Unset: the control does nothing.
struct ControlPanelActions {
    std::function<void()> open_buy_trade;
    std::function<void()> open_sell_trade;
    std::function<void()> close_open_trade;
    std::function<void(bool checked)> sizing_mode_changed;
    std::function<void(double value)> draft_fixed_lots_changed;
    std::function<void()> draft_fixed_quantity_editing_finished;
    std::function<void(double value)> draft_risk_percent_changed;
    std::function<void(const std::string& timeframe)> change_timeframe;
    //! The shown text of a speed selector ("5x", "⚡ MAX").
    std::function<void(const std::string& speed_text)> change_speed;
    std::function<void()> toggle_replay;
    std::function<void()> stop_replay;
    std::function<void()> previous_bar;
    std::function<void()> next_bar;
    std::function<void()> next_tick;
};

//! What the panel asks of the window that owns it. Unset: the panel's own fallback.
struct ControlPanelOwnerHooks {
    //! Hides (false) the panel through the window; unset: the panel hides itself.
    std::function<void(bool visible)> set_control_panel_visible;
    //! The window's client area in global coordinates; unset or none: the screen's available area.
    std::function<std::optional<QRect>()> control_panel_movement_rect;
    //! Told the size whenever the panel fixes it (a window wrapping the panel follows it).
    std::function<void(QSize size)> compact_size_applied;
    //! True while the replay runs in tick mode; unset: never.
    std::function<bool()> tick_replay_active;
};

//! The trading mode's word in the panel header.
[[nodiscard]] std::string trading_panel_mode_label(std::string_view trading_mode);
//! The progress text as a bar value: trailing "%" stripped, truncated, 0 for no number, clamped to 0..100.
[[nodiscard]] int trading_panel_progress_value(std::string_view progress);

class FloatingControlPanel : public QFrame, public ControlPanelPort, public replay::ReplayControlPanelPort {
public:
    //! `current_timeframe` and `current_speed` preselect the selectors.
    explicit FloatingControlPanel(std::string trading_mode, QWidget* owner = nullptr,
                                  std::string_view current_timeframe = "M1",
                                  const replay::ReplaySpeedValue& current_speed = replay::ReplaySpeedPreset::X1);
    ~FloatingControlPanel() override;

    void set_actions(ControlPanelActions actions) { actions_ = std::move(actions); }
    void set_owner_hooks(ControlPanelOwnerHooks hooks) { owner_ = std::move(hooks); }

    [[nodiscard]] const std::string& simulation_mode() const noexcept { return simulation_mode_; }
    [[nodiscard]] bool is_collapsed() const noexcept { return is_collapsed_; }

    //! Fixes the panel to the size of its state and returns it.
    QSize apply_compact_size();
    [[nodiscard]] QSize compact_size() const noexcept {
        return is_collapsed_ ? TRADING_PANEL_MINI_SIZE : TRADING_PANEL_COMPACT_EXPANDED_SIZE;
    }
    void toggle_collapsed() { set_collapsed(!is_collapsed_); }
    void set_collapsed(bool collapsed);
    void close_panel();
    //! Selects the speed's row in both selectors; an unknown speed leaves them alone.
    void set_replay_speed_value(const replay::ReplaySpeedValue& speed);
    void update_challenge_session(const core::Json& session);

    // ---- replay::ReplayControlPanelPort ----------------------------------------------------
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
    [[nodiscard]] bool offers_trader_utilities() const override { return true; }
    void update_trader_utilities(std::string_view session, std::string_view spread) override;
    void set_timeframe_value(std::string_view timeframe) override;

    // ---- ControlPanelPort ------------------------------------------------------------------
    void show_account_figures(const AccountPanelFigures& figures) override;
    [[nodiscard]] std::optional<instruments::TradeUiProjection> trade_ui_projection() const override {
        return trade_ui_projection_;
    }
    void set_trade_ui_projection(const instruments::TradeUiProjection& projection) override;
    void block_sizing_signals(bool blocked) override;
    [[nodiscard]] bool risk_sizing_checked() const override;
    void set_risk_sizing_checked(bool risk) override;
    void set_risk_sizing_enabled(bool enabled) override;
    void set_balance_value(double balance) override;
    [[nodiscard]] double risk_percent_value() const override;
    void set_risk_percent_value(double percent) override;
    [[nodiscard]] double lot_size_value() const override;
    void set_lot_size_value(double value) override;
    [[nodiscard]] bool lot_size_has_focus() const override;
    void apply_sizing_controls(bool risk_sizing, double minimum) override;
    void show_risk_metrics(const std::string& risk, const std::string& reward, const std::string& ratio) override;
    void set_calculated_lots_text(const std::string& text) override;
    void set_trade_creation_enabled(bool enabled, const std::string& tooltip) override;
    void update_trade_validation_message(const std::string& message) override;

    // ---- widgets, for the window and the checks -------------------------------------------
    [[nodiscard]] QLabel* status_line() const noexcept { return status_line_; }
    [[nodiscard]] QWidget* header() const noexcept { return header_; }
    [[nodiscard]] QPushButton* collapse_button() const noexcept { return collapse_button_; }
    [[nodiscard]] QPushButton* close_button() const noexcept { return close_button_; }
    [[nodiscard]] QDoubleSpinBox* balance_input() const noexcept { return balance_input_; }
    [[nodiscard]] QDoubleSpinBox* risk_percent_input() const noexcept { return risk_percent_input_; }
    [[nodiscard]] QDoubleSpinBox* lot_size_input() const noexcept { return lot_size_input_; }
    [[nodiscard]] QLabel* quantity_label() const noexcept { return quantity_label_; }
    [[nodiscard]] QRadioButton* risk_sizing_radio() const noexcept { return risk_radio_; }
    [[nodiscard]] QRadioButton* fixed_sizing_radio() const noexcept { return fixed_radio_; }
    [[nodiscard]] QFrame* metric_block() const noexcept { return metric_block_; }
    [[nodiscard]] QLabel* metric_label(int row) const { return metric_labels_.at(static_cast<std::size_t>(row)).first; }
    [[nodiscard]] QLabel* metric_value(int row) const {
        return metric_labels_.at(static_cast<std::size_t>(row)).second;
    }
    [[nodiscard]] QLabel* risk_value() const noexcept { return risk_value_; }
    [[nodiscard]] QLabel* reward_value() const noexcept { return reward_value_; }
    [[nodiscard]] QLabel* ratio_value() const noexcept { return ratio_value_; }
    [[nodiscard]] QLabel* session_label() const noexcept { return session_label_; }
    [[nodiscard]] QLabel* spread_label() const noexcept { return spread_label_; }
    [[nodiscard]] QComboBox* timeframe_selector() const noexcept { return timeframe_selector_; }
    [[nodiscard]] QLabel* validation_message() const noexcept { return validation_message_; }
    [[nodiscard]] QPushButton* buy_button() const noexcept { return buy_button_; }
    [[nodiscard]] QPushButton* sell_button() const noexcept { return sell_button_; }
    [[nodiscard]] QPushButton* close_trade_button() const noexcept { return close_trade_button_; }
    [[nodiscard]] QLabel* replay_state_text() const noexcept { return replay_state_; }
    [[nodiscard]] QComboBox* speed_selector() const noexcept { return speed_selector_; }
    [[nodiscard]] QPushButton* play_button() const noexcept { return play_button_; }
    [[nodiscard]] QPushButton* stop_button() const noexcept { return stop_button_; }
    [[nodiscard]] QPushButton* previous_button() const noexcept { return previous_button_; }
    [[nodiscard]] QPushButton* next_button() const noexcept { return next_button_; }
    [[nodiscard]] QPushButton* tick_previous_button() const noexcept { return tick_previous_button_; }
    [[nodiscard]] QPushButton* tick_next_button() const noexcept { return tick_next_button_; }
    [[nodiscard]] QProgressBar* replay_progress() const noexcept { return replay_progress_; }
    [[nodiscard]] QLabel* challenge_status() const noexcept { return challenge_status_; }
    [[nodiscard]] QLabel* news_notice() const noexcept { return next_high_impact_title_value_; }
    //! The news line's text. One that needs more room than the panel's width gives its
    //! title way ("...") and keeps `tail` (the event's time and countdown, the end of
    //! `text`) whole; the whole text is then the line's tooltip.
    void set_news_notice(const QString& text, const QString& tail = {});
    //! The news line's alert look (its "newsAlert" property) on or off.
    void set_news_alert_highlight(bool active);
    [[nodiscard]] QFrame* mini_section() const noexcept { return mini_section_; }
    [[nodiscard]] QPushButton* mini_buy_button() const noexcept { return mini_buy_button_; }
    [[nodiscard]] QPushButton* mini_sell_button() const noexcept { return mini_sell_button_; }
    [[nodiscard]] QPushButton* mini_close_button() const noexcept { return mini_close_button_; }
    [[nodiscard]] QComboBox* mini_speed_selector() const noexcept { return mini_speed_selector_; }
    [[nodiscard]] QPushButton* mini_play_button() const noexcept { return mini_play_button_; }
    [[nodiscard]] QPushButton* mini_next_button() const noexcept { return mini_next_button_; }
    [[nodiscard]] QLabel* calculated_lots_value() const noexcept { return calculated_lots_value_; }
    //! One of the eleven hidden account figure texts ("balance_value", ...); null for another name.
    [[nodiscard]] QLabel* account_figure(std::string_view name) const;
    [[nodiscard]] const std::array<QWidget*, 6>& expanded_widgets() const noexcept { return expanded_widgets_; }
    [[nodiscard]] bool panel_drag_active() const noexcept { return panel_drag_active_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    //! Fits the news line's text to the line's width (after a new text, width or look).
    void fit_news_notice();
    void initialize_account_metric_labels();
    QWidget* build_header();
    QFrame* build_separator();
    QFrame* build_trading_section();
    QFrame* build_replay_section();
    QFrame* build_news_section();
    QFrame* build_mini_section();
    QLabel* field_label(const QString& text, QWidget* parent);
    QComboBox* build_speed_selector(QWidget* parent);
    QPushButton* replay_button(const QString& text, const QString& accessible, const QString& tooltip, bool enabled,
                               QWidget* parent);
    void connect_action(QPushButton* button, const char* context, std::function<void()> ControlPanelActions::*action);
    [[nodiscard]] QWidget* moving_window();
    [[nodiscard]] std::optional<QRect> screen_area(QPoint at) const;
    void set_play_texts(bool playing);
    static void select_speed(QComboBox* selector, const std::string& value);

    std::string simulation_mode_;
    bool is_collapsed_ = false;
    ControlPanelActions actions_;
    ControlPanelOwnerHooks owner_;
    std::optional<instruments::TradeUiProjection> trade_ui_projection_;
    QPoint drag_position_;
    bool panel_drag_active_ = false;

    std::map<std::string, QLabel*, std::less<>> account_figures_;
    QLabel* calculated_lots_value_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* status_line_ = nullptr;
    QPushButton* collapse_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    std::array<QWidget*, 6> expanded_widgets_{};
    QDoubleSpinBox* balance_input_ = nullptr;
    QDoubleSpinBox* risk_percent_input_ = nullptr;
    QDoubleSpinBox* lot_size_input_ = nullptr;
    QLabel* quantity_label_ = nullptr;
    QRadioButton* risk_radio_ = nullptr;
    QRadioButton* fixed_radio_ = nullptr;
    QButtonGroup* sizing_group_ = nullptr;
    QFrame* metric_block_ = nullptr;
    std::array<std::pair<QLabel*, QLabel*>, TRADING_PANEL_METRIC_ROWS> metric_labels_{};
    QLabel* risk_value_ = nullptr;
    QLabel* reward_value_ = nullptr;
    QLabel* ratio_value_ = nullptr;
    QLabel* session_label_ = nullptr;
    QLabel* spread_label_ = nullptr;
    QComboBox* timeframe_selector_ = nullptr;
    QLabel* validation_message_ = nullptr;
    QPushButton* buy_button_ = nullptr;
    QPushButton* sell_button_ = nullptr;
    QPushButton* close_trade_button_ = nullptr;
    QLabel* replay_state_ = nullptr;
    QComboBox* speed_selector_ = nullptr;
    QPushButton* play_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QPushButton* previous_button_ = nullptr;
    QPushButton* next_button_ = nullptr;
    QPushButton* tick_previous_button_ = nullptr;
    QPushButton* tick_next_button_ = nullptr;
    QPushButton* session_button_ = nullptr;
    QPushButton* mark_button_ = nullptr;
    QProgressBar* replay_progress_ = nullptr;
    QLabel* challenge_status_ = nullptr;
    QLabel* next_high_impact_title_value_ = nullptr;
    //! The news line's whole text and the end it keeps, as last set.
    QString news_notice_text_ = QStringLiteral("No High Impact News");
    QString news_notice_tail_;
    QFrame* mini_section_ = nullptr;
    QPushButton* mini_buy_button_ = nullptr;
    QPushButton* mini_sell_button_ = nullptr;
    QPushButton* mini_close_button_ = nullptr;
    QComboBox* mini_speed_selector_ = nullptr;
    QPushButton* mini_play_button_ = nullptr;
    QPushButton* mini_next_button_ = nullptr;
    std::string initial_timeframe_;
};

}  // namespace tav::trading_ui
