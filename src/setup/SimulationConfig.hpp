// setup/SimulationConfig.hpp
//
// The hand-off record from the setup screens (or a restored save) to the
// running simulation. A flat value holder: no behaviour, no serialisation of
// its own; the saved-simulation writer and reader use these field names.
//
// The first five fields have no default and every builder gives them. Narrow
// records (news notification preferences, the spread or slippage engine's
// settings) give those five plus the fields of one engine and leave the rest
// at their defaults; a slippage-only record still answers `symbol`, which
// decides its pip size.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"

namespace tav::setup {

inline constexpr int DEFAULT_LEVERAGE = 100;
inline const core::Decimal DEFAULT_MARGIN_CALL_LEVEL{"100.0"};
inline const core::Decimal DEFAULT_STOP_OUT_LEVEL{"50.0"};

//! A replay instant: UTC while a replay instrument context is active (the
//! picked wall time read in the dataset's zone), else the naive picked value.
using ConfigDateTime = std::variant<core::LocalTime, core::UtcTime>;

struct SimulationConfig {
    std::string symbol;
    std::string timeframe;
    ConfigDateTime start_datetime{};
    std::string mode;
    std::string source_label;
    //! Every record that reaches the simulation start sets it explicitly.
    core::Decimal initial_balance{"10000.0"};
    std::string replay_mode = "Candle Replay";
    std::string tick_path;
    std::string replay_timezone = "UTC";
    //! The dataset's replay instrument context as its stored mapping; absent
    //! when none is active.
    std::optional<core::Json> replay_instrument_context;
    int account_leverage = DEFAULT_LEVERAGE;
    core::Decimal margin_call_level = DEFAULT_MARGIN_CALL_LEVEL;
    core::Decimal stop_out_level = DEFAULT_STOP_OUT_LEVEL;
    std::string account_currency = "USD";
    bool commission_enabled = false;
    //! "None" whenever commission is off, whatever the type control shows.
    std::string commission_type = "None";
    core::Decimal commission_amount{"0.0"};
    std::string spread_mode = "Variable";
    core::Decimal fixed_spread{"0.0"};
    bool slippage_enabled = false;
    //! "Fixed" whenever slippage is off.
    std::string slippage_mode = "Fixed";
    core::Decimal slippage_value{"0.0"};
    bool swap_enabled = false;
    core::Decimal long_swap{"0.0"};
    core::Decimal short_swap{"0.0"};
    bool news_enabled = false;
    bool show_news_markers = true;
    bool show_high_impact_news = true;
    bool show_medium_impact_news = true;
    bool show_low_impact_news = true;
    bool show_holiday_news = true;
    bool news_notifications_enabled = true;
    std::string news_notification_impact_policy = "High + Medium";
    bool news_countdown_alerts_enabled = true;
    bool news_release_alerts_enabled = true;
    bool news_countdown_15m = true;
    bool news_countdown_10m = true;
    bool news_countdown_5m = true;
    bool news_countdown_1m = true;
    bool news_countdown_30s = true;
    int news_notification_duration_seconds = 8;
    std::string news_notification_position = "Bottom Right";
    bool news_notification_sound_enabled = false;
    int news_notification_history_size = 100;
    std::optional<ConfigDateTime> replay_end_datetime;
    std::optional<core::Json> forex_conversion_manifest;
};

}  // namespace tav::setup
