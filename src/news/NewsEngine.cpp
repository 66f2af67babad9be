#include "news/NewsEngine.hpp"

#include <fnmatch.h>

#include <algorithm>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "news/DOZAReader.hpp"
#include "news/FixtureNewsNormalizer.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

std::string required_field(const core::Json& item, std::string_view key) {
    auto text = raw_field_text(item, key);
    if (!text) {
        throw core::KeyError("'" + std::string(key) + "'");
    }
    return std::move(*text);
}

}  // namespace

std::vector<NewsEvent> NewsLoader::load_file(const std::filesystem::path& path) const {
    // The reader refuses documents nested beyond its depth limit, so nothing below recurses unbounded.
    const core::Json document = core::read_json_file(path);
    if (!document.is_array()) {
        throw core::ValueError("News JSON must contain a list of events.");
    }
    std::vector<NewsEvent> events;
    events.reserve(document.size());
    for (const core::Json& item : document) {
        if (!item.is_object()) {
            throw core::ValueError("Each news event must be a JSON object.");
        }
        const core::UtcTime time = parse_utc_timestamp(required_field(item, "time_utc"));
        const std::string currency = required_field(item, "currency");
        const std::string impact = required_field(item, "impact");
        events.emplace_back(time, currency, std::string_view(impact), raw_field_text(item, "title").value_or(""),
                            raw_field_text(item, "actual").value_or(""), raw_field_text(item, "forecast").value_or(""),
                            raw_field_text(item, "previous").value_or(""));
    }
    return events;
}

std::vector<NewsEvent> NewsLoader::load_directory(const std::filesystem::path& folder, std::string_view pattern) const {
    const std::string glob(pattern);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && ::fnmatch(glob.c_str(), entry.path().filename().c_str(), 0) == 0) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<NewsEvent> events;
    for (const auto& file : files) {
        std::vector<NewsEvent> loaded = load_file(file);
        events.insert(events.end(), std::make_move_iterator(loaded.begin()), std::make_move_iterator(loaded.end()));
    }
    return events;
}

NewsEngine::NewsEngine(NewsDatabase database, NewsLoader loader)
    : database_(std::move(database)), loader_(std::move(loader)) {}

std::vector<NewsEvent> NewsEngine::load_json(const std::filesystem::path& path) {
    std::vector<NewsEvent> events = loader_.load_file(path);
    replace(events);
    return events;
}

std::vector<NewsEvent> NewsEngine::load_doza(const std::filesystem::path& path) {
    std::vector<NewsEvent> events = DOZAReader().read_runtime_events(path);
    replace(events);
    return events;
}

void NewsEngine::replace(std::vector<NewsEvent> events) {
    database_.replace(std::move(events));
    invalidate_runtime_caches();
}

void NewsEngine::invalidate_runtime_caches() {
    symbol_events_.clear();
    cursors_.clear();
    next_high_impact_.clear();
    last_cursor_ = nullptr;
}

std::vector<NewsEvent> NewsEngine::events_at_replay_time(core::UtcTime t, core::Microseconds window_before,
                                                         core::Microseconds window_after) const {
    if (window_before == core::Microseconds{0} && window_after == core::Microseconds{0}) {
        return database_.events_at(t);
    }
    return database_.events_between(t - window_before, t + window_after);
}

std::vector<NewsEvent> NewsEngine::current_events(core::UtcTime t, core::Microseconds window) const {
    return events_at_replay_time(t, window, window);
}

NewsEngine::CurrencyKey NewsEngine::symbol_currencies(std::string_view symbol) {
    std::vector<std::string> codes;
    for (const std::string_view code : currencies_for_symbol(symbol)) {
        codes.emplace_back(code);
    }
    return codes;
}

std::optional<NewsEvent> NewsEngine::next_high_impact(core::UtcTime t, const CurrencyFilter& currencies) {
    auto key = std::make_pair(version(), currency_key(currencies));
    const auto found = next_high_impact_.find(key);
    if (found != next_high_impact_.end() && found->second.event && found->second.asked_at <= t &&
        t <= found->second.event->timestamp_utc()) {
        return found->second.event;
    }
    HighImpactAnswer answer{t, database_.next_event(t, key.second, std::vector<NewsImpact>{NewsImpact::HIGH})};
    std::optional<NewsEvent> event = answer.event;
    next_high_impact_.insert_or_assign(std::move(key), std::move(answer));
    return event;
}

NewsEventSnapshot NewsEngine::events_for_symbol_snapshot(std::string_view symbol, std::optional<core::UtcTime> start,
                                                         std::optional<core::UtcTime> end) {
    auto key = std::make_tuple(version(), upper_ascii(symbol), start, end);
    if (const auto found = symbol_events_.find(key); found != symbol_events_.end()) {
        return found->second;
    }
    const auto codes = currencies_for_symbol(symbol);
    std::vector<NewsEvent> events;
    if (codes.empty()) {
        events = database_.all_events();
    } else {
        const std::vector<std::string> wanted(codes.begin(), codes.end());
        if (!start && !end) {
            events = database_.by_currencies(wanted);
        } else {
            events = database_.events_between_filtered(start.value_or(core::UtcTime::min()),
                                                       end.value_or(core::UtcTime::max()), wanted);
        }
    }
    auto snapshot = std::make_shared<const std::vector<NewsEvent>>(std::move(events));
    symbol_events_.emplace(std::move(key), snapshot);
    return snapshot;
}

NewsRuntimeCursor& NewsEngine::cursor_for_symbol(std::string_view symbol) {
    if (last_cursor_ != nullptr && last_cursor_version_ == version() && last_cursor_symbol_ == symbol) {
        return *last_cursor_;
    }
    auto key = std::make_pair(version(), symbol_currencies(symbol));
    auto found = cursors_.find(key);
    if (found == cursors_.end()) {
        NewsRuntimeCursor cursor = database_.cursor(key.second);
        found = cursors_.emplace(std::move(key), std::move(cursor)).first;
    }
    last_cursor_version_ = version();
    last_cursor_symbol_ = std::string(symbol);
    last_cursor_ = &found->second;
    return found->second;
}

NewsCursorState NewsEngine::cursor_state_for_symbol(std::string_view symbol, std::optional<core::UtcTime> t) {
    return cursor_for_symbol(symbol).update(t);
}

}  // namespace tav::news
