// news/NewsEngine.hpp
//
// The replay's news: a loader of local JSON event files, the in-memory
// database and the queries the workspace asks on every replay publication,
// with per-symbol results, cursors and next high-impact answers cached by the
// database version (so no cached answer of an older load is ever returned).
// One engine lives for the whole process; loading replaces its contents in
// place, and only after the whole file was read. GUI thread only; no locks.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "news/NewsDatabase.hpp"

namespace tav::news {

//! Events from local JSON files; never touches the network.
class NewsLoader {
public:
    //! A JSON array of objects with "time_utc", "currency", "impact" and optionally
    //! "title", "actual", "forecast", "previous". Throws ValueError "News JSON must contain
    //! a list of events." / "Each news event must be a JSON object.", KeyError for a missing
    //! key, and the file's and the records' own errors; one bad element fails the file.
    [[nodiscard]] std::vector<NewsEvent> load_file(const std::filesystem::path& path) const;
    //! Every file directly in `folder` matching `pattern` ("*" and "?" wildcards), in
    //! sorted path order.
    [[nodiscard]] std::vector<NewsEvent> load_directory(const std::filesystem::path& folder,
                                                        std::string_view pattern = "*.json") const;
};

//! An immutable sequence of events shared by whoever asked for it.
using NewsEventSnapshot = std::shared_ptr<const std::vector<NewsEvent>>;

class NewsEngine {
public:
    NewsEngine() = default;
    explicit NewsEngine(NewsDatabase database, NewsLoader loader = {});

    [[nodiscard]] NewsDatabase& database() noexcept { return database_; }
    [[nodiscard]] const NewsDatabase& database() const noexcept { return database_; }
    [[nodiscard]] std::uint64_t version() const noexcept { return database_.version(); }

    //! Replaces the contents with the file's events; on any error nothing changes.
    std::vector<NewsEvent> load_json(const std::filesystem::path& path);
    //! Replaces the contents with the runtime events of news.doza; the reader's errors
    //! (DOZADatabaseError) reach the caller and nothing changes.
    std::vector<NewsEvent> load_doza(const std::filesystem::path& path);
    //! Replaces the contents (nothing clears them) and empties the caches.
    void replace(std::vector<NewsEvent> events);
    void invalidate_runtime_caches();

    [[nodiscard]] std::vector<NewsEvent> events_at_replay_time(core::UtcTime t,
                                                               core::Microseconds window_before = {},
                                                               core::Microseconds window_after = {}) const;
    [[nodiscard]] std::vector<NewsEvent> current_events(core::UtcTime t,
                                                        core::Microseconds window = std::chrono::minutes{1}) const;
    [[nodiscard]] std::vector<NewsEvent> upcoming_events(core::UtcTime t,
                                                         std::optional<std::size_t> limit = std::nullopt) const {
        return database_.upcoming_events(t, limit);
    }
    [[nodiscard]] std::vector<NewsEvent> previous_events(core::UtcTime t,
                                                         std::optional<std::size_t> limit = std::nullopt) const {
        return database_.previous_events(t, limit);
    }
    [[nodiscard]] std::optional<NewsEvent> nearest_event(core::UtcTime t) const { return database_.nearest_event(t); }

    //! The first HIGH event at or after t for the currencies (cached per currency list).
    std::optional<NewsEvent> next_high_impact(core::UtcTime t, const CurrencyFilter& currencies = std::nullopt);
    [[nodiscard]] std::vector<NewsEvent> events_in_visible_range(core::UtcTime start, core::UtcTime end,
                                                                 const CurrencyFilter& currencies = std::nullopt,
                                                                 const ImpactFilter& impacts = std::nullopt) const {
        return database_.events_between_filtered(start, end, currencies, impacts);
    }
    //! The events of the symbol's currencies (every event for a symbol naming none).
    NewsEventSnapshot events_for_symbol_snapshot(std::string_view symbol,
                                                 std::optional<core::UtcTime> start = std::nullopt,
                                                 std::optional<core::UtcTime> end = std::nullopt);
    std::vector<NewsEvent> events_for_symbol(std::string_view symbol, std::optional<core::UtcTime> start = std::nullopt,
                                             std::optional<core::UtcTime> end = std::nullopt) {
        return *events_for_symbol_snapshot(symbol, start, end);
    }
    //! The cached cursor of the symbol's currencies (over no events for a symbol naming none).
    NewsRuntimeCursor& cursor_for_symbol(std::string_view symbol);
    NewsCursorState cursor_state_for_symbol(std::string_view symbol, std::optional<core::UtcTime> t);

private:
    using CurrencyKey = std::optional<std::vector<std::string>>;
    [[nodiscard]] static CurrencyKey symbol_currencies(std::string_view symbol);

    NewsDatabase database_;
    NewsLoader loader_;
    std::map<std::tuple<std::uint64_t, std::string, std::optional<core::UtcTime>, std::optional<core::UtcTime>>,
             NewsEventSnapshot>
        symbol_events_;
    std::map<std::pair<std::uint64_t, CurrencyKey>, NewsRuntimeCursor> cursors_;
    //! The last answer and the replay time it was found for: it stays the answer for any
    //! time from there up to its own time.
    struct HighImpactAnswer {
        core::UtcTime asked_at;
        std::optional<NewsEvent> event;
    };
    std::map<std::pair<std::uint64_t, CurrencyKey>, HighImpactAnswer> next_high_impact_;
    // The last symbol's cursor, so that a replay stepping one symbol forward finds it
    // without building a key; keyed by version and symbol like the cache it points into.
    std::uint64_t last_cursor_version_ = 0;
    std::string last_cursor_symbol_;
    NewsRuntimeCursor* last_cursor_ = nullptr;
};

}  // namespace tav::news
