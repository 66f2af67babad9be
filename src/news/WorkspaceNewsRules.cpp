// news/WorkspaceNewsRules.cpp
#include "news/WorkspaceNewsRules.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/EnumText.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::news {

namespace {

constexpr std::array<std::string_view, 8> NEWS_SYMBOL_CURRENCY_ORDER = {"USD", "EUR", "GBP", "JPY",
                                                                        "AUD", "NZD", "CAD", "CHF"};

}  // namespace

NewsNotificationPreferences news_notification_preferences_from_config(const setup::SimulationConfig& config) {
    NewsNotificationPreferences preferences;
    preferences.countdown_seconds.clear();
    const std::pair<bool, int> thresholds[] = {{config.news_countdown_15m, 900},
                                               {config.news_countdown_10m, 600},
                                               {config.news_countdown_5m, 300},
                                               {config.news_countdown_1m, 60},
                                               {config.news_countdown_30s, 30}};
    for (const auto& [on, seconds] : thresholds) {
        if (on) preferences.countdown_seconds.push_back(seconds);
    }
    preferences.enabled = config.news_enabled && config.news_notifications_enabled;
    preferences.impact_policy =
        config.news_notification_impact_policy.empty() ? "High + Medium" : config.news_notification_impact_policy;
    preferences.countdown_enabled = config.news_countdown_alerts_enabled;
    preferences.release_enabled = config.news_release_alerts_enabled;
    preferences.duration_seconds =
        config.news_notification_duration_seconds == 0 ? 8 : config.news_notification_duration_seconds;
    preferences.position =
        config.news_notification_position.empty() ? "Bottom Right" : config.news_notification_position;
    preferences.sound_enabled = config.news_notification_sound_enabled;
    preferences.max_history = std::max(0, config.news_notification_history_size);
    return preferences;
}

std::vector<std::string> currencies_for_news_symbol(std::string_view symbol) {
    const std::vector<std::string_view> found = currencies_for_symbol(symbol);
    std::vector<std::string> ordered;
    for (const std::string_view code : NEWS_SYMBOL_CURRENCY_ORDER) {
        if (std::find(found.begin(), found.end(), code) != found.end()) ordered.emplace_back(code);
    }
    return ordered;
}

std::vector<NewsImpact> enabled_news_marker_impacts(const setup::SimulationConfig& config) {
    std::vector<NewsImpact> impacts;
    if (config.show_high_impact_news) impacts.push_back(NewsImpact::HIGH);
    if (config.show_medium_impact_news) impacts.push_back(NewsImpact::MEDIUM);
    if (config.show_low_impact_news) impacts.push_back(NewsImpact::LOW);
    if (config.show_holiday_news) impacts.push_back(NewsImpact::HOLIDAY);
    return impacts;
}

int news_toast_max_width(int window_width) noexcept { return std::min(520, std::max(260, window_width - 80)); }

NewsToastPlace news_toast_place(std::string_view position, int window_width, int window_height, int width,
                                int height) noexcept {
    const int m = NEWS_TOAST_MARGIN_PX;
    const bool left = position.find("Left") != std::string_view::npos;
    const bool top = position.find("Top") != std::string_view::npos;
    return {left ? m : std::max(m, window_width - width - m),
            top ? m : std::max(m, window_height - height - m - NEWS_TOAST_STATUS_BAR_PX)};
}

int news_notification_duration_ms(int duration_seconds) noexcept {
    const std::int64_t ms = static_cast<std::int64_t>(duration_seconds) * 1000;
    return static_cast<int>(std::clamp<std::int64_t>(ms, 1000, NEWS_NOTIFICATION_MAX_MS));
}

std::string news_notification_display_message(const NewsNotification& notification,
                                              std::string_view replay_timezone) {
    if (notification.kind == NewsNotificationKind::COUNTDOWN) return notification.message;
    const NewsEvent& event = notification.event;
    const std::string_view zone = replay_timezone.empty() ? std::string_view("UTC") : replay_timezone;
    std::string message = fmt::format(
        "{} {} released | Impact: {} | Scheduled: {} ({})", event.currency(), event.title(),
        core::enum_text(event.impact()),
        storage::replay_display_text(storage::TimeValue(event.timestamp_utc()), zone, "%Y-%m-%d %H:%M"), zone);
    const std::pair<const char*, const std::string*> figures[] = {
        {"Forecast: ", &event.forecast()}, {"Previous: ", &event.previous()}, {"Actual: ", &event.actual()}};
    for (const auto& [label, value] : figures) {
        if (!value->empty()) message += fmt::format(" | {}{}", label, *value);
    }
    return message;
}

namespace {

bool news_toast_same_event(const NewsEvent& a, const NewsEvent& b) noexcept {
    return a.timestamp_utc() == b.timestamp_utc() && a.impact() == b.impact() && a.currency() == b.currency() &&
           a.title() == b.title();
}

}  // namespace

std::vector<const NewsNotification*> news_toast_notifications(std::span<const NewsNotification> notifications,
                                                              core::Microseconds bar) {
    std::vector<const NewsNotification*> shown;
    for (const NewsNotification& notification : notifications) {
        const core::UtcTime at = notification.event.timestamp_utc();
        if (notification.kind == NewsNotificationKind::RELEASE) {
            if (at >= notification.replay_time_utc - bar) shown.push_back(&notification);
            continue;
        }
        if (at <= notification.replay_time_utc || !notification.countdown_seconds) continue;
        const int seconds = *notification.countdown_seconds;
        // The first of the nearest countdowns of its event stands for all of them.
        const bool nearer = std::any_of(notifications.begin(), notifications.end(), [&](const NewsNotification& other) {
            if (&other == &notification || other.kind != NewsNotificationKind::COUNTDOWN ||
                !other.countdown_seconds || !news_toast_same_event(other.event, notification.event)) {
                return false;
            }
            return *other.countdown_seconds < seconds || (*other.countdown_seconds == seconds && &other < &notification);
        });
        if (!nearer) shown.push_back(&notification);
    }
    return shown;
}

bool has_active_news_alert(const std::vector<NewsNotification>& history, int duration_seconds,
                           std::optional<core::UtcTime> t) noexcept {
    if (!t || history.empty()) return false;
    const core::Microseconds span = std::chrono::seconds{std::max(1, duration_seconds)};
    const core::Microseconds distance = *t - history.front().replay_time_utc;
    return distance <= span && -distance <= span;
}

std::string NewsTerminalSignature::key() const {
    if (disabled) return fmt::format("disabled|{}", version);
    return fmt::format("{}|{}|{}", version, symbol, cursor_index);
}

bool news_marker_active(core::UtcTime event_time, std::optional<core::UtcTime> t) noexcept {
    if (!t) return false;
    const core::Microseconds distance = event_time - *t;
    return distance <= NEWS_MARKER_ACTIVE_WINDOW && -distance <= NEWS_MARKER_ACTIVE_WINDOW;
}

}  // namespace tav::news
