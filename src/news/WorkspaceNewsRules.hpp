// news/WorkspaceNewsRules.hpp
//
// The rules of the replay workspace's news that need no window: the
// notification preferences a simulation's configuration gives, the
// currencies of the replayed symbol, the marker impacts the chart shows, the
// toast's size, place and duration, the text a notification is shown with,
// whether an alert is still active, and the signatures that tell the News tab
// and the chart markers when to rebuild. Pure functions and values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/UtcTime.hpp"
#include "news/NewsEvent.hpp"
#include "news/NewsNotificationManager.hpp"
#include "setup/SimulationConfig.hpp"

namespace tav::news {

//! The manager's preferences from a configuration's notification fields.
[[nodiscard]] NewsNotificationPreferences news_notification_preferences_from_config(
    const setup::SimulationConfig& config);

//! The codes of "USD", "EUR", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF" found in
//! the symbol's letters, in that order: EURUSD gives USD and EUR, GER40 none.
[[nodiscard]] std::vector<std::string> currencies_for_news_symbol(std::string_view symbol);

//! HIGH, MEDIUM, LOW and HOLIDAY as their marker switches allow, in that order.
[[nodiscard]] std::vector<NewsImpact> enabled_news_marker_impacts(const setup::SimulationConfig& config);

// ---- the toast --------------------------------------------------------------------------

inline constexpr int NEWS_TOAST_MARGIN_PX = 18;
//! The status bar's height the bottom positions keep clear of.
inline constexpr int NEWS_TOAST_STATUS_BAR_PX = 28;
//! A saved file may hold any duration; a notification never stays longer than this.
inline constexpr std::int64_t NEWS_NOTIFICATION_MAX_MS = 3'600'000;

//! min(520, max(260, window width - 80)).
[[nodiscard]] int news_toast_max_width(int window_width) noexcept;

struct NewsToastPlace {
    int x = 0;
    int y = 0;
    friend bool operator==(const NewsToastPlace&, const NewsToastPlace&) = default;
};

//! Where a toast of `width` by `height` sits in the window for a position text
//! ("Bottom Right", "Top Left", ...).
[[nodiscard]] NewsToastPlace news_toast_place(std::string_view position, int window_width, int window_height,
                                              int width, int height) noexcept;

//! How long a notification shows: at least 1000 ms, at most NEWS_NOTIFICATION_MAX_MS.
[[nodiscard]] int news_notification_duration_ms(int duration_seconds) noexcept;

//! A countdown's own message; a release's pieces joined by " | ", its time shown
//! in `replay_timezone` with the zone's name ("UTC" when empty).
[[nodiscard]] std::string news_notification_display_message(const NewsNotification& notification,
                                                            std::string_view replay_timezone);

//! Which of the alerts that fell due together (at one replay time) the toast shows, in
//! their given order. A jump over hours fires everything it passed in one go; the toast
//! shows what holds now: the releases of the last `bar` up to the replay time (both
//! ends included; earlier ones were passed on the way), and of each event still ahead
//! only its nearest countdown (the wider thresholds passed in the same step are stale).
//! A countdown of an event that is no longer ahead is not shown.
[[nodiscard]] std::vector<const NewsNotification*> news_toast_notifications(
    std::span<const NewsNotification> notifications, core::Microseconds bar);

//! Whether `t` lies within max(1, duration) seconds of the newest entry of
//! `history` (newest first), on either side.
[[nodiscard]] bool has_active_news_alert(const std::vector<NewsNotification>& history, int duration_seconds,
                                         std::optional<core::UtcTime> t) noexcept;

// ---- refresh signatures -------------------------------------------------------------------

//! What the News tab was last built for.
struct NewsTerminalSignature {
    //! News is off: only the database version counts.
    bool disabled = false;
    std::uint64_t version = 0;
    //! Upper-cased.
    std::string symbol;
    //! The symbol's cursor index at the replay time.
    std::size_t cursor_index = 0;

    //! The refresh key handed to the terminal.
    [[nodiscard]] std::string key() const;
    friend bool operator==(const NewsTerminalSignature&, const NewsTerminalSignature&) = default;
};

enum class NewsMarkerSignatureKind { DISABLED, HIDDEN, DEFERRED, VISIBLE };

//! What the chart markers were last built for.
struct NewsMarkerSignature {
    NewsMarkerSignatureKind kind = NewsMarkerSignatureKind::DISABLED;
    std::uint64_t version = 0;
    std::string symbol;
    std::vector<NewsImpact> impacts;
    core::UtcTime range_start{};
    core::UtcTime range_end{};
    //! The times of the events within NEWS_MARKER_ACTIVE_WINDOW of the replay time.
    std::vector<core::UtcTime> active_times;

    friend bool operator==(const NewsMarkerSignature&, const NewsMarkerSignature&) = default;
};

//! A marker is active while the replay time is this close to its event, both ends included.
inline constexpr core::Microseconds NEWS_MARKER_ACTIVE_WINDOW = std::chrono::seconds{60};

[[nodiscard]] bool news_marker_active(core::UtcTime event_time, std::optional<core::UtcTime> t) noexcept;

}  // namespace tav::news
