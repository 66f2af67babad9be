// app/shell_constants.hpp
//
// The product's name and version and the fixed sizes and texts the shell's
// windows share. Values live here once so that the launcher, the workspace
// window, the update check and the reports never disagree.
#pragma once

#include <QSize>
#include <array>
#include <string_view>

namespace tav::app {

inline constexpr std::string_view PRODUCT_NAME = "Tavrello";
inline constexpr std::string_view APP_VERSION = "1.0.1";

inline constexpr QSize STARTUP_WINDOW_SIZE{1440, 900};
inline constexpr QSize TRADING_PANEL_BODY_SIZE{392, 246};
inline constexpr QSize TRADING_PANEL_MINI_SIZE{312, 126};
inline constexpr QSize TRADING_PANEL_COMPACT_EXPANDED_SIZE{352, 468};

inline constexpr std::array<std::string_view, 9> ACCOUNT_CURRENCY_CHOICES{"USD", "INR", "EUR", "GBP", "JPY",
                                                                         "AUD", "CAD", "CHF", "NZD"};
inline constexpr std::array<std::string_view, 2> REPLAY_DIAGNOSTIC_ENV_FLAGS{"ORVD_ENABLE_REPLAY_DIAGNOSTICS",
                                                                            "ORVD_TRACE_REPLAY_INIT"};

inline constexpr int TICK_CHART_FRAME_MS = 150;
inline constexpr double TICK_CHART_FRAME_SECONDS = 0.15;
inline constexpr double TICK_ACCOUNT_FRAME_SECONDS = 0.1;
inline constexpr double TICK_TERMINAL_FRAME_SECONDS = 0.5;
inline constexpr double TICK_INDICATOR_FRAME_SECONDS = 0.25;
inline constexpr double TICK_PERF_LOG_SECONDS = 2.0;
inline constexpr int TICK_CONTEXT_BARS = 300;
inline constexpr double TICK_NEXT_BAR_BUDGET_MS = 12.0;
inline constexpr int TICK_NEXT_BAR_CHECK_INTERVAL = 32;
inline constexpr double CANDLE_REPLAY_CHUNK_BUDGET_MS = 12.0;
inline constexpr int CANDLE_REPLAY_MAX_EVENTS_PER_CHUNK = 16;
inline constexpr int CANDLE_REPLAY_CONTINUATION_DELAY_MS = 1;
inline constexpr std::string_view PREVIOUS_BAR_DISABLED_MESSAGE =
    "Previous Bar will return in a future replay checkpoint update.";
inline constexpr std::string_view PLACEMENT_NONE = "NONE";
inline constexpr std::string_view PLACEMENT_LIVE_SL = "LIVE_SL";
inline constexpr std::string_view PLACEMENT_LIVE_TP = "LIVE_TP";
inline constexpr std::string_view TRADING_PANEL_DRAFT = "DRAFT";
inline constexpr std::string_view TRADING_PANEL_LIVE = "LIVE";
inline constexpr std::string_view TRADING_PANEL_LIVE_PREVIEW = "LIVE_PREVIEW";
inline constexpr int TIMEFRAME_HEADER_RIGHT_GAP = 240;

//! Set to "1" at start-up unless the user set it (to anything, "" included).
inline constexpr std::string_view TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE = "TAVRELLO_DISABLE_LEGACY_DOWNLOAD_TRACE";

inline constexpr std::string_view STORAGE_UNAVAILABLE_TITLE = "Market Data Folder Unavailable";
inline constexpr std::string_view STORAGE_UNAVAILABLE_TEXT =
    "The portable workspace is unavailable.\n\nPlease check that the project folder is writable.";
inline constexpr std::string_view STORAGE_DISK_FULL_TEXT =
    "The portable workspace is unavailable.\n\nThe disk that holds it is full. Your market data is listed as it is "
    "and nothing was changed; free some space on that disk before downloading, importing or saving a session.";

}  // namespace tav::app
