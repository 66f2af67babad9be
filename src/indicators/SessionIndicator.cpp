// indicators/SessionIndicator.cpp
#include "indicators/SessionIndicator.hpp"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>

#include "core/IsoTime.hpp"
#include "indicators/setting_values.hpp"

namespace tav::indicators {

namespace {

using Microseconds = std::chrono::microseconds;
constexpr long long US_PER_MINUTE = 60'000'000;

// Minutes since midnight of a normalised "HH:MM" text.
long long minute_of(const std::string& text) {
    return ((text[0] - '0') * 10 + (text[1] - '0')) * 60LL + (text[3] - '0') * 10 + (text[4] - '0');
}

bool in_window(Microseconds of_day, long long start_minute, long long end_minute) {
    const Microseconds start{start_minute * US_PER_MINUTE};
    const Microseconds end{end_minute * US_PER_MINUTE};
    if (start <= end) return of_day >= start && of_day < end;
    return of_day >= start || of_day < end;
}

std::string text_or(const core::Json* value, std::string_view fallback) {
    if (value == nullptr || value->is_null()) return std::string(fallback);
    std::string text = setting_text(*value);
    return text.empty() ? std::string(fallback) : text;
}

std::int64_t revision(std::uint64_t value) { return static_cast<std::int64_t>(value); }

}  // namespace

std::string SessionIndicator::_normalize_time_text(const core::Json& value, std::string_view fallback) {
    if (value.is_null()) return std::string(fallback);
    const std::string whole = value.is_string() ? value.get<std::string>() : setting_text(value);
    const std::string_view text = core::trim_ascii(whole);
    const std::size_t colon = text.find(':');
    const std::string hour_text(text.substr(0, colon));
    std::optional<std::int64_t> minute = 0;
    if (colon != std::string_view::npos) {
        const std::string_view rest = text.substr(colon + 1);
        minute = setting_to_integer(core::Json(std::string(rest.substr(0, rest.find(':')))));
    }
    const auto hour = setting_to_integer(core::Json(hour_text));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59) return std::string(fallback);
    char out[8];
    std::snprintf(out, sizeof out, "%02d:%02d", static_cast<int>(*hour), static_cast<int>(*minute));
    return out;
}

int SessionIndicator::_coerce_alpha(const core::Json& value) {
    const auto number = setting_to_integer(value);
    if (!number) return DEFAULT_SESSION_ALPHA;
    return static_cast<int>(std::clamp<std::int64_t>(*number, 0, 255));
}

void SessionIndicator::set_enabled(bool value) {
    enabled = value;
    _invalidate_ovt_cache();
    if (!value) clear(false);
}

core::Json SessionIndicator::to_config() const {
    core::Json config = core::Json::object();
    config["type"] = "SESSION";
    config["enabled"] = enabled;
    core::Json values = core::Json::object();
    values["name"] = settings.name;
    values["start_time"] = settings.start_time;
    values["end_time"] = settings.end_time;
    values["color"] = settings.color;
    values["alpha"] = settings.alpha;
    config["settings"] = std::move(values);
    return config;
}

void SessionIndicator::load_from_config(const core::Json& config) {
    _invalidate_ovt_cache();
    clear(false);
    if (!config.is_object() || config.empty()) {
        enabled = false;
        settings = SessionSettings{};
        return;
    }
    static const core::Json EMPTY = core::Json::object();
    const auto found = config.find("settings");
    const core::Json& values = (found != config.end() && found->is_object()) ? *found : EMPTY;
    const auto member = [&values](const char* key) -> const core::Json* {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &*it;
    };
    static const core::Json NONE;
    SessionSettings next;
    next.name = text_or(member("name"), DEFAULT_SESSION_NAME);
    next.start_time = _normalize_time_text(member("start_time") ? *member("start_time") : NONE, DEFAULT_SESSION_START);
    next.end_time = _normalize_time_text(member("end_time") ? *member("end_time") : NONE, DEFAULT_SESSION_END);
    next.color = text_or(member("color"), DEFAULT_SESSION_COLOR);
    next.alpha = member("alpha") ? _coerce_alpha(*member("alpha")) : DEFAULT_SESSION_ALPHA;
    settings = std::move(next);
    const auto flag = config.find("enabled");
    enabled = flag != config.end() && setting_truth(*flag);
}

void SessionIndicator::set_session(std::string_view name, const core::Json& start_time, const core::Json& end_time,
                                   std::string_view /*legacy_timezone*/, std::optional<std::string> color,
                                   std::optional<int> alpha) {
    settings.name = name.empty() ? std::string(DEFAULT_SESSION_NAME) : std::string(name);
    settings.start_time = _normalize_time_text(start_time, DEFAULT_SESSION_START);
    settings.end_time = _normalize_time_text(end_time, DEFAULT_SESSION_END);
    if (color) settings.color = std::move(*color);
    if (alpha) settings.alpha = std::clamp(*alpha, 0, 255);
    _invalidate_ovt_cache();
    clear(false);
}

bool SessionIndicator::contains(core::UtcTime instant) const {
    const auto of_day = core::split_day(instant.time_since_epoch()).time_of_day;
    return in_window(of_day, minute_of(_normalize_time_text(core::Json(settings.start_time), DEFAULT_SESSION_START)),
                     minute_of(_normalize_time_text(core::Json(settings.end_time), DEFAULT_SESSION_END)));
}

bool SessionIndicator::contains(std::string_view timestamp) const {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(timestamp));
    return parsed && contains(parsed->utc_us());
}

SessionOverlayData SessionIndicator::record() const {
    SessionOverlayData data;
    data.name = settings.name;
    data.color = settings.color;
    data.alpha = std::clamp(settings.alpha, 0, 255);
    return data;
}

std::optional<SessionOverlayData> SessionIndicator::build_data(const core::CandleSeries* frame, std::int64_t current_bar,
                                                               std::int64_t first_row_label) const {
    count("session_indicator_data_builds");
    if (!enabled || frame == nullptr || frame->empty()) return std::nullopt;
    const auto rows = static_cast<std::int64_t>(frame->size());
    const std::int64_t revealed = std::min(std::max<std::int64_t>(0, current_bar), rows);
    if (revealed == 0) return std::nullopt;
    const long long start = minute_of(_normalize_time_text(core::Json(settings.start_time), DEFAULT_SESSION_START));
    const long long end = minute_of(_normalize_time_text(core::Json(settings.end_time), DEFAULT_SESSION_END));
    SessionOverlayData data = record();
    const auto times = frame->times();
    std::int64_t run_start = -1;
    for (std::int64_t i = 0; i < revealed; ++i) {
        const auto of_day = core::split_day(times[static_cast<std::size_t>(i)].time_since_epoch()).time_of_day;
        if (in_window(of_day, start, end)) {
            if (run_start < 0) run_start = i;
        } else if (run_start >= 0) {
            data.ranges.emplace_back(first_row_label + run_start, first_row_label + i - 1);
            run_start = -1;
        }
    }
    if (run_start >= 0) data.ranges.emplace_back(first_row_label + run_start, first_row_label + revealed - 1);
    return data;
}

void SessionIndicator::_invalidate_ovt_cache() {
    cache_key_ = CacheKey{};
    membership_.clear();
    ranges_.clear();
    range_starts_.clear();
}

void SessionIndicator::append_member(std::int64_t index, bool member) {
    membership_.push_back(member);
    if (!member) return;
    if (!ranges_.empty() && ranges_.back().second == index - 1) {
        ranges_.back().second = index;
    } else {
        ranges_.emplace_back(index, index);
        range_starts_.push_back(index);
    }
}

void SessionIndicator::remove_tail(std::int64_t index) {
    const bool was_member = membership_.back();
    membership_.pop_back();
    if (!was_member || ranges_.empty() || ranges_.back().second != index) return;
    if (ranges_.back().first == index) {
        ranges_.pop_back();
        range_starts_.pop_back();
    } else {
        ranges_.back().second = index - 1;
    }
}

void SessionIndicator::_synchronize_ovt_cache(const ovt_engine::ChartModel* model) {
    CacheKey key;
    std::optional<std::size_t> last_changed;
    if (model != nullptr) {
        key.model_serial = model->serial();
        key.replacement_revision = revision(model->replacement_revision());
        key.structure_revision = revision(model->structure_revision());
        key.time_revision = revision(model->time_revision());
        key.count = static_cast<std::int64_t>(model->candles().size());
        key.timeframe = model->timeframe();
        last_changed = model->last_changed_index();
    }
    key.start_time = settings.start_time;
    key.end_time = settings.end_time;

    const std::int64_t appended = key.count - cache_key_.count;
    const std::int64_t structure_delta = key.structure_revision - cache_key_.structure_revision;
    const bool same_source = key.model_serial.has_value() && key.model_serial == cache_key_.model_serial &&
                             key.replacement_revision == cache_key_.replacement_revision &&
                             key.timeframe == cache_key_.timeframe && key.start_time == cache_key_.start_time &&
                             key.end_time == cache_key_.end_time;
    const bool last_is_changed =
        key.count > 0 && last_changed.has_value() && static_cast<std::int64_t>(*last_changed) == key.count - 1;
    const auto covered = static_cast<std::int64_t>(membership_.size());

    if (same_source && key.time_revision == cache_key_.time_revision &&
        key.structure_revision == cache_key_.structure_revision && key.count == cache_key_.count) {
        return;
    }
    if (same_source && appended > 0 && structure_delta == appended && last_is_changed && covered == cache_key_.count) {
        const auto& candles = model->candles();
        for (std::int64_t i = cache_key_.count; i < key.count; ++i) {
            append_member(i, contains(candles[static_cast<std::size_t>(i)].timestamp));
        }
        incremental_updates_ += static_cast<std::uint64_t>(appended);
    } else if (same_source && appended == 0 && structure_delta == 0 && last_is_changed && covered == key.count) {
        const std::int64_t last = key.count - 1;
        remove_tail(last);
        append_member(last, contains(model->candles()[static_cast<std::size_t>(last)].timestamp));
        ++incremental_updates_;
    } else {
        membership_.clear();
        ranges_.clear();
        range_starts_.clear();
        if (model != nullptr) {
            const auto& candles = model->candles();
            membership_.reserve(candles.size());
            for (std::int64_t i = 0; i < key.count; ++i) {
                append_member(i, contains(candles[static_cast<std::size_t>(i)].timestamp));
            }
        }
        ++full_rebuilds_;
    }
    cache_key_ = std::move(key);
}

std::optional<SessionOverlayData> SessionIndicator::_ovt_overlay_source(const ovt_engine::ChartModel* model,
                                                                        std::int64_t current_bar,
                                                                        std::optional<std::int64_t> playback_index) {
    if (model == nullptr || model->candles().empty()) {
        _synchronize_ovt_cache(model);
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(model->candles().size());
    const std::int64_t wanted = playback_index ? *playback_index + 1 : current_bar;
    const std::int64_t revealed = std::clamp<std::int64_t>(wanted, 0, count);
    if (revealed == 0) return std::nullopt;
    _synchronize_ovt_cache(model);
    const std::int64_t last = revealed - 1;
    const auto end = std::upper_bound(range_starts_.begin(), range_starts_.end(), last);
    const auto taken = static_cast<std::size_t>(end - range_starts_.begin());
    SessionOverlayData data = record();
    data.ranges.reserve(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        data.ranges.emplace_back(ranges_[i].first, std::min(ranges_[i].second, last));
    }
    return data;
}

void SessionIndicator::clear(bool remove_plot) {
    if (plot_ != nullptr) {
        count("scene_remove_item_requests", static_cast<std::int64_t>(regions_.size() + labels_.size()));
        for (const auto item : regions_) {
            try {
                plot_->remove_item(item);
            } catch (...) {  // NOLINT(bugprone-empty-catch): a widget that cannot remove an item keeps it
            }
        }
        for (const auto& label : labels_) {
            try {
                plot_->remove_item(label.item);
            } catch (...) {  // NOLINT(bugprone-empty-catch)
            }
        }
    }
    regions_.clear();
    labels_.clear();
    if (remove_plot) plot_ = nullptr;
}

void SessionIndicator::position_labels() {
    if (plot_ == nullptr || labels_.empty()) return;
    count("session_label_position_updates");
    count("session_label_setpos_requests", static_cast<std::int64_t>(labels_.size()));
    const auto [x0, x1, y0, y1] = plot_->view_range();
    const double top = std::max(y0, y1);
    const double y = top - 0.035 * std::abs(y1 - y0);
    for (const auto& label : labels_) {
        const bool visible = !(static_cast<double>(label.range.second) < x0 || static_cast<double>(label.range.first) > x1);
        plot_->set_label_position(label.item, static_cast<double>(label.range.first) + 0.2, y, visible);
    }
}

void SessionIndicator::update(const core::CandleSeries* frame, SessionPlotSurface* surface, std::int64_t current_bar) {
    count("session_indicator_update_calls");
    if (surface != nullptr && surface->is_ovt_engine()) {
        if (!enabled) {
            surface->set_session_overlay_data(std::nullopt);
            return;
        }
        surface->set_session_overlay_data(
            _ovt_overlay_source(surface->chart_model(), current_bar, surface->playback_index()));
        return;
    }
    const auto data = surface != nullptr ? build_data(frame, current_bar) : std::nullopt;
    if (!data) {
        clear(false);
        return;
    }
    if (connected_plot_ != surface) {
        try {
            surface->connect_view_range_changed([this] { position_labels(); });
            connected_plot_ = surface;
        } catch (...) {  // NOLINT(bugprone-empty-catch): labels then move only on the next update
        }
    }
    const bool timed = diagnostics_ != nullptr && diagnostics_->drag_profile_on();
    const double started = timed ? diagnostics_->monotonic_ms() : 0.0;
    clear(false);
    plot_ = surface;
    count("scene_add_item_requests", 2 * static_cast<std::int64_t>(data->ranges.size()));
    const int alpha = std::clamp(settings.alpha, 0, 255);
    for (const auto& range : data->ranges) {
        regions_.push_back(surface->add_region(static_cast<double>(range.first) - 0.5,
                                               static_cast<double>(range.second) + 0.5, settings.color, alpha));
        labels_.push_back({surface->add_label(settings.name, std::string(SESSION_LABEL_COLOR)), range});
    }
    position_labels();
    if (timed) diagnostics_->drag_timing("session_indicator_update", diagnostics_->monotonic_ms() - started);
}

}  // namespace tav::indicators
