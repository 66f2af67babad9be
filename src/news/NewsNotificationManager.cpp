#include "news/NewsNotificationManager.hpp"

#include <algorithm>

#include "core/IsoTime.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

std::string impact_text(const NewsEvent& event) {
    return event.currency() + " " + event.title() + " (" + std::string(core::enum_text(event.impact())) + ")";
}

std::string duration_text(int seconds) {
    const int amount = seconds >= 60 ? seconds / 60 : seconds;
    const char* unit = seconds >= 60 ? " minute" : " second";
    return std::to_string(amount) + unit + (amount == 1 ? "" : "s");
}

long long whole_seconds(core::UtcTime from, core::UtcTime to) {
    // duration_cast truncates toward zero.
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

}  // namespace

std::vector<NewsImpact> NewsNotificationPreferences::enabled_impacts() const {
    const std::string policy = lower_ascii(core::trim_ascii(impact_policy));
    if (policy == "high impact only") {
        return {NewsImpact::HIGH};
    }
    if (policy == "all" || policy == "all impacts") {
        return {NewsImpact::HIGH,    NewsImpact::MEDIUM,       NewsImpact::LOW,
                NewsImpact::HOLIDAY, NewsImpact::NON_ECONOMIC, NewsImpact::UNKNOWN};
    }
    return {NewsImpact::HIGH, NewsImpact::MEDIUM};
}

std::string countdown_message(const NewsEvent& event, int seconds) {
    return impact_text(event) + " in " + duration_text(seconds);
}

std::string release_message(const NewsEvent& event) {
    std::string message = event.currency() + " " + event.title() + " released | Impact: " +
                          std::string(core::enum_text(event.impact()));
    const std::pair<const char*, const std::string*> figures[] = {
        {"Forecast: ", &event.forecast()}, {"Previous: ", &event.previous()}, {"Actual: ", &event.actual()}};
    for (const auto& [label, value] : figures) {
        if (!value->empty()) {
            message += " | ";
            message += label;
            message += *value;
        }
    }
    return message;
}

NewsNotificationManager::NewsNotificationManager(NewsNotificationPreferences preferences) {
    configure(std::move(preferences));
}

void NewsNotificationManager::configure(NewsNotificationPreferences preferences) {
    preferences_ = std::move(preferences);
    enabled_impacts_ = preferences_.enabled_impacts();
    thresholds_.clear();
    for (const int seconds : preferences_.countdown_seconds) {
        if (seconds >= 0) {
            thresholds_.push_back(seconds);
        }
    }
    std::sort(thresholds_.begin(), thresholds_.end(), std::greater<>());
    trim_history();
}

void NewsNotificationManager::reset_replay_session() {
    triggered_.clear();
    last_replay_time_.reset();
}

std::optional<std::pair<core::UtcTime, core::UtcTime>> NewsNotificationManager::candidate_window(
    std::optional<core::UtcTime> t) const {
    if (!t) {
        return std::nullopt;
    }
    if (!preferences_.enabled) {
        return std::pair{*t, *t};
    }
    const core::UtcTime start = last_replay_time_ ? std::min(*t, *last_replay_time_) : *t;
    const int largest = preferences_.countdown_enabled && !thresholds_.empty() ? thresholds_.front() : 0;
    return std::pair{start, *t + std::chrono::seconds{largest}};
}

std::vector<NewsNotification> NewsNotificationManager::process_replay_time(std::optional<core::UtcTime> t,
                                                                           std::span<const NewsEvent> events) {
    std::vector<NewsNotification> fired;
    if (!t) {
        return fired;
    }
    if (preferences_.enabled) {
        const auto earlier = [](const NewsEvent& a, const NewsEvent& b) { return a.timestamp_utc() < b.timestamp_utc(); };
        if (std::is_sorted(events.begin(), events.end(), earlier)) {
            for (const NewsEvent& event : events) {
                append_alerts(event, *t, fired);
            }
        } else {
            std::vector<NewsEvent> ordered(events.begin(), events.end());
            std::stable_sort(ordered.begin(), ordered.end(), earlier);
            for (const NewsEvent& event : ordered) {
                append_alerts(event, *t, fired);
            }
        }
    }
    last_replay_time_ = *t;
    if (!fired.empty()) {
        history_.insert(history_.begin(), fired.rbegin(), fired.rend());
        trim_history();
    }
    return fired;
}

void NewsNotificationManager::append_alerts(const NewsEvent& event, core::UtcTime t,
                                            std::vector<NewsNotification>& out) {
    if (std::find(enabled_impacts_.begin(), enabled_impacts_.end(), event.impact()) == enabled_impacts_.end()) {
        return;
    }
    const core::UtcTime when = event.timestamp_utc();
    if (preferences_.countdown_enabled) {
        const long long now = whole_seconds(t, when);
        const std::optional<long long> before =
            last_replay_time_ ? std::optional(whole_seconds(*last_replay_time_, when)) : std::nullopt;
        for (const int threshold : now < 0 ? std::span<const int>{} : std::span<const int>(thresholds_)) {
            if (now <= threshold && (!before || *before > threshold) &&
                first_firing(event, NewsNotificationKind::COUNTDOWN, threshold)) {
                out.push_back({next_serial_++, NewsNotificationKind::COUNTDOWN, event, t,
                               countdown_message(event, threshold), threshold});
            }
        }
    }
    if (preferences_.release_enabled) {
        const bool reached = last_replay_time_ ? *last_replay_time_ < when && when <= t
                                               : std::chrono::abs(when - t) <= std::chrono::seconds{1};
        if (reached && first_firing(event, NewsNotificationKind::RELEASE, std::nullopt)) {
            out.push_back({next_serial_++, NewsNotificationKind::RELEASE, event, t, release_message(event), std::nullopt});
        }
    }
}

bool NewsNotificationManager::first_firing(const NewsEvent& event, NewsNotificationKind kind,
                                           std::optional<int> threshold) {
    std::string key = core::format_iso_utc(event.timestamp_utc(), core::IsoPrecision::AUTO);
    for (const std::string_view part : {std::string_view(event.currency()), std::string_view(event.title()),
                                        core::enum_text(event.impact())}) {
        key += '|';
        key += part;
    }
    key += '|';
    key += core::enum_text(kind);
    key += '|';
    key += threshold ? std::to_string(*threshold) : std::string("None");
    return triggered_.insert(std::move(key)).second;
}

void NewsNotificationManager::trim_history() {
    const auto limit = static_cast<std::size_t>(std::max(preferences_.max_history, 0));
    if (history_.size() > limit) {
        history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(limit), history_.end());
    }
}

}  // namespace tav::news
