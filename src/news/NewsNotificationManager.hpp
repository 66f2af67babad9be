// news/NewsNotificationManager.hpp
//
// Countdown and release alerts in replay time. Each call gets the current
// replay time and the candidate events around it (chosen with
// candidate_window) and returns the alerts that fire now: a countdown when
// the replay crosses one of its thresholds before an event, a release when it
// passes the event. Within one replay session (from one reset_replay_session
// to the next) every (event, kind, threshold) fires at most once, even when
// the replay is moved back and plays over the event again. No timers, no
// user interface; GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/UtcTime.hpp"
#include "news/NewsEvent.hpp"

namespace tav::news {

enum class NewsNotificationKind { COUNTDOWN, RELEASE };

struct NewsNotificationPreferences {
    bool enabled = true;
    //! "High Impact Only", "All Impacts" (or "All"), anything else is high and medium.
    std::string impact_policy = "High + Medium";
    bool countdown_enabled = true;
    bool release_enabled = true;
    //! Seconds before the event.
    std::vector<int> countdown_seconds = {900, 600, 300, 60, 30};
    //! How long the workspace shows a notification and counts it as active.
    int duration_seconds = 8;
    std::string position = "Bottom Right";
    //! Kept with the settings; the program plays no sound.
    bool sound_enabled = false;
    //! Most history entries kept; 0 keeps none.
    int max_history = 100;

    //! The impacts that alert under the policy, in declaration order.
    [[nodiscard]] std::vector<NewsImpact> enabled_impacts() const;

    friend bool operator==(const NewsNotificationPreferences&, const NewsNotificationPreferences&) = default;
};

struct NewsNotification {
    //! Identity of the notification, increasing within a manager.
    std::uint64_t serial = 0;
    NewsNotificationKind kind = NewsNotificationKind::RELEASE;
    NewsEvent event;
    core::UtcTime replay_time_utc{};
    std::string message;
    //! The threshold that fired, for countdowns.
    std::optional<int> countdown_seconds;
};

//! "USD CPI (HIGH) in 15 minutes".
[[nodiscard]] std::string countdown_message(const NewsEvent& event, int seconds);
//! "USD CPI released | Impact: HIGH | Forecast: 0.3% | Previous: 0.4%" (empty figures left out).
[[nodiscard]] std::string release_message(const NewsEvent& event);

class NewsNotificationManager {
public:
    explicit NewsNotificationManager(NewsNotificationPreferences preferences = {});

    //! New preferences; the history is trimmed to the new limit, the session stays.
    void configure(NewsNotificationPreferences preferences);
    //! Empties the history; what fired stays fired.
    void clear_history() noexcept { history_.clear(); }
    //! Starts a new replay session: everything may fire again; the history stays.
    void reset_replay_session();

    [[nodiscard]] const NewsNotificationPreferences& preferences() const noexcept { return preferences_; }
    //! Newest first.
    [[nodiscard]] const std::vector<NewsNotification>& history() const noexcept { return history_; }

    //! The inclusive span of event times that can alert at `t`.
    [[nodiscard]] std::optional<std::pair<core::UtcTime, core::UtcTime>> candidate_window(
        std::optional<core::UtcTime> t) const;
    //! The alerts that fire at `t`, in the order produced.
    std::vector<NewsNotification> process_replay_time(std::optional<core::UtcTime> t,
                                                      std::span<const NewsEvent> events);

private:
    void append_alerts(const NewsEvent& event, core::UtcTime t, std::vector<NewsNotification>& out);
    //! Records the firing; false when it fired before in this session.
    bool first_firing(const NewsEvent& event, NewsNotificationKind kind, std::optional<int> threshold);
    void trim_history();

    NewsNotificationPreferences preferences_;
    std::vector<NewsImpact> enabled_impacts_;
    std::vector<int> thresholds_;  // descending, no negatives
    std::vector<NewsNotification> history_;
    std::unordered_set<std::string> triggered_;
    std::optional<core::UtcTime> last_replay_time_;
    std::uint64_t next_serial_ = 1;
};

}  // namespace tav::news

template <>
struct tav::core::EnumText<tav::news::NewsNotificationKind> {
    using E = tav::news::NewsNotificationKind;
    static constexpr std::string_view TYPE_NAME = "NewsNotificationKind";
    static constexpr std::array<std::pair<E, std::string_view>, 2> VALUES = {{
        {E::COUNTDOWN, "countdown"},
        {E::RELEASE, "release"},
    }};
};
