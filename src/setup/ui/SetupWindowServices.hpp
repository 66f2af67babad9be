// setup/ui/SetupWindowServices.hpp
//
// What the simulation setup window asks of the running program beyond the
// data loading: the simulation start, the prop-firm challenges, the economic
// news, the Historical Data Manager, the leverage engine, the timeframe
// manager and the replay controller. The composition root hands the window
// one object that implements these; every hook has a harmless default, so
// the window also runs (and is tested) with nothing wired. The defaults are
// deliberately small stand-ins: no challenges, no news service, a leverage
// engine that accepts the standard ratios, and a start that does nothing.
#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "setup/SimulationConfig.hpp"

class QWidget;

namespace tav::setup_ui {

//! One enabled challenge definition as the setup window shows it.
struct ChallengeChoice {
    std::string challenge_id;
    std::string name;
    //! The template the challenge was made from; empty when none.
    std::string template_name;
    //! The status of the challenge's session (the active one, else the
    //! latest); empty when the challenge has never run.
    std::string session_status;
    core::Decimal account_size{"0"};
    core::Decimal starting_balance{"10000.0"};
    int leverage = setup::DEFAULT_LEVERAGE;
    std::string currency = "USD";
};

//! A challenge feed publication as far as the setup window cares.
struct ChallengeSetupUpdate {
    std::string challenge_id;
    std::string challenge_name;
    //! Empty when the update carries no session.
    std::string session_status;
};

//! A refused change of the selected challenge (an active session holds it).
class ChallengeSelectionRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

//! The replay time zone and account currency the Historical Data Manager is
//! opened with, and how it reports a changed library.
struct HistoricalDataCallbacks {
    std::function<QString()> replay_timezone;
    std::function<QString()> account_currency;
    std::function<void()> library_changed;
};

//! The start options the wizard records beside the configuration.
struct ReplayStartOptions {
    //! One of the wizard's speeds (1 to 100).
    int speed = 1;
    //! Whether the chart follows the current candle.
    bool auto_scroll_chart = true;
};

class SetupWindowServices {
public:
    virtual ~SetupWindowServices() = default;

    // --- Simulation start ----------------------------------------------------
    //! Builds the engines and the workspace window from the configuration
    //! once the window has loaded the data.
    virtual void start_simulation(const setup::SimulationConfig& /*config*/) {}
    //! Told just before start_simulation: the start speed and chart following.
    virtual void set_replay_start_options(const ReplayStartOptions& /*options*/) {}
    //! Whether a replay workspace window exists (closing the setup window
    //! then does not bring the launcher back).
    [[nodiscard]] virtual bool workspace_window_exists() const { return false; }
    virtual void show_launcher() {}
    virtual void hide_launcher() {}
    virtual void restore_saved_simulation(const std::string& /*path*/) {}

    // --- Challenges -----------------------------------------------------------
    //! Enabled challenge definitions in the manager's order.
    [[nodiscard]] virtual std::vector<ChallengeChoice> enabled_challenges() const { return {}; }
    [[nodiscard]] virtual std::string selected_challenge_id() const { return selected_challenge_; }
    //! Throws ChallengeSelectionRefused while an active session holds the selection.
    virtual void select_challenge(const std::string& challenge_id) { selected_challenge_ = challenge_id; }
    //! The access policy's message when configuration changes are refused.
    [[nodiscard]] virtual std::optional<std::string> challenge_configuration_refusal() const { return std::nullopt; }
    //! Opens the configuration dialog modally; the manager then reloads.
    virtual void open_challenge_configuration(QWidget* /*parent*/) {}

    // --- News -------------------------------------------------------------------
    //! Reconfigures the news notifications from the configuration's news fields.
    virtual void configure_news_notifications(const setup::SimulationConfig& /*config*/) {}
    virtual void refresh_news_markers(const setup::SimulationConfig& /*config*/) {}
    virtual void clear_news_notification_history() {}
    virtual void open_news_manager(QWidget* /*parent*/) {}

    // --- Historical data ----------------------------------------------------------
    virtual void open_historical_data(QWidget* /*parent*/, const HistoricalDataCallbacks& /*callbacks*/) {}

    // --- Leverage engine ------------------------------------------------------------
    [[nodiscard]] virtual std::vector<int> supported_leverages() const {
        return {1, 5, 10, 20, 30, 50, 100, 200, 400, 500, 1000};
    }
    //! False when the engine refuses the value.
    virtual bool set_leverage(int leverage) {
        const std::vector<int> supported = supported_leverages();
        if (std::find(supported.begin(), supported.end(), leverage) == supported.end()) {
            return false;
        }
        leverage_ = leverage;
        return true;
    }
    [[nodiscard]] virtual int current_leverage() const { return leverage_; }

    // --- Replay ----------------------------------------------------------------------
    //! The timeframe manager's update (takes effect only while candles are loaded).
    virtual void set_timeframe(const std::string& /*timeframe*/) {}
    //! Clears the navigation queue, interrupts playback and resets the replay controller.
    virtual void reset_replay(const std::string& /*reason*/) {}

private:
    std::string selected_challenge_;
    int leverage_ = setup::DEFAULT_LEVERAGE;
};

}  // namespace tav::setup_ui
