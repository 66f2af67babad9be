// setup/ReplaySetupContext.hpp
//
// The working state of the replay setup wizard: one instance per setup
// window, shared by reference by the window and every wizard page, which read
// and write its fields directly. The account-step fields only mirror the
// window's controls for the summary; the configuration is always built from
// the controls themselves, which is why `commission_type` starts as the
// control's first entry ("Per Lot") here but is "None" in a configuration
// whose commission is off.
#pragma once

#include <string>

#include "core/Decimal.hpp"
#include "setup/SimulationConfig.hpp"

namespace tav::setup {

struct ReplaySetupContext {
    std::string selected_market;
    std::string selected_symbol;
    std::string selected_dataset_path;
    bool selected_dataset_ready = false;
    std::string replay_mode;
    //! "yyyy-MM-dd".
    std::string replay_start_date;
    //! "HH:mm", 24-hour.
    std::string replay_start_time = "00:00";
    std::string replay_timeframe = "M1";
    //! One of 1, 2, 5, 10, 20, 50, 100.
    int replay_speed = 1;
    bool replay_auto_scroll_chart = true;
    bool replay_settings_valid = false;
    std::string trading_mode;
    std::string selected_challenge_id;
    bool trading_mode_valid = false;
    std::string account_profile_id;
    std::string trading_product_id;
    core::Decimal account_initial_balance{"10000.0"};
    std::string account_currency = "USD";
    int account_leverage = DEFAULT_LEVERAGE;
    core::Decimal margin_call_level = DEFAULT_MARGIN_CALL_LEVEL;
    core::Decimal stop_out_level = DEFAULT_STOP_OUT_LEVEL;
    std::string spread_mode = "Variable";
    core::Decimal fixed_spread{"0.0"};
    bool commission_enabled = false;
    std::string commission_type = "Per Lot";
    core::Decimal commission_amount{"0.0"};
    bool slippage_enabled = false;
    std::string slippage_mode = "Fixed";
    core::Decimal slippage_value{"0.0"};
    bool swap_enabled = false;
    core::Decimal long_swap{"0.0"};
    core::Decimal short_swap{"0.0"};
    std::string environment_timezone = "UTC";
    //! One switch each, shown on the Replay Settings step ("Show News Events", "Show News
    //! Markers"), on the Account step ("Enable Economic News", "Show News Markers") and in the Summary.
    bool news_enabled = false;
    bool news_markers_enabled = true;
    bool environment_valid = false;
    //! Set by every change report of a step; nothing clears it.
    bool draft_dirty = false;
};

}  // namespace tav::setup
