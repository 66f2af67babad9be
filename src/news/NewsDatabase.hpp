// news/NewsDatabase.hpp
//
// The economic-calendar events of one replay in memory, sorted by time, with
// per-currency and per-impact lists built once per load so that every query
// starts with a bisection and touches only the events it returns. The
// contents are replaced whole (never edited in place); `version` counts the
// replacements, and every cache of the news features is keyed by it.
//
// Filters: no currency list means no restriction; a list is trimmed,
// upper-cased and stripped of codes outside the eight, and an empty result
// selects nothing. Unknown impact texts are refused (ValueError).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/UtcTime.hpp"
#include "news/NewsEvent.hpp"

namespace tav::news {

using CurrencyFilter = std::optional<std::vector<std::string>>;
using ImpactFilter = std::optional<std::vector<NewsImpact>>;

//! The impacts of texts in any case; throws ValueError for an unknown text.
[[nodiscard]] std::vector<NewsImpact> impacts_from_texts(std::span<const std::string> texts);

//! The sorted, distinct supported codes of a currency list; nothing for no list.
[[nodiscard]] std::optional<std::vector<std::string>> currency_key(const CurrencyFilter& currencies);

//! Where a replay time stands among sorted events.
struct NewsCursorState {
    //! The last event at or before the replay time.
    std::optional<NewsEvent> previous;
    //! `previous` when its time equals the replay time exactly.
    std::optional<NewsEvent> current;
    //! The first event after the replay time.
    std::optional<NewsEvent> next;
    //! The number of events at or before the replay time.
    std::size_t index = 0;

    friend bool operator==(const NewsCursorState&, const NewsCursorState&) = default;
};

//! A replay-time position over its own copy of events, cheap to move step by step.
class NewsRuntimeCursor {
public:
    explicit NewsRuntimeCursor(std::vector<NewsEvent> events = {});

    void replace(std::vector<NewsEvent> events);
    //! The state at `t`; the last state unchanged for nothing.
    NewsCursorState update(std::optional<core::UtcTime> t);

private:
    std::vector<NewsEvent> events_;
    std::vector<core::UtcTime> times_;
    std::size_t index_ = 0;
    NewsCursorState last_;
};

class NewsDatabase {
public:
    NewsDatabase() = default;
    //! Filled at once (version 1).
    explicit NewsDatabase(std::vector<NewsEvent> events);

    //! Replaces all contents (stable sort by time); version + 1, also for nothing.
    void replace(std::vector<NewsEvent> events);
    [[nodiscard]] std::uint64_t version() const noexcept { return version_; }
    [[nodiscard]] std::size_t size() const noexcept { return events_.size(); }

    [[nodiscard]] std::vector<NewsEvent> all_events() const { return events_; }
    [[nodiscard]] std::vector<NewsEvent> events_at(core::UtcTime t) const;
    //! Both ends included; reversed bounds are swapped.
    [[nodiscard]] std::vector<NewsEvent> events_between(core::UtcTime start, core::UtcTime end) const;
    //! Time >= t, ascending.
    [[nodiscard]] std::vector<NewsEvent> upcoming_events(core::UtcTime t,
                                                         std::optional<std::size_t> limit = std::nullopt) const;
    //! Time < t, most recent first.
    [[nodiscard]] std::vector<NewsEvent> previous_events(core::UtcTime t,
                                                         std::optional<std::size_t> limit = std::nullopt) const;
    [[nodiscard]] std::optional<NewsEvent> next_event(core::UtcTime t, const CurrencyFilter& currencies = std::nullopt,
                                                      const ImpactFilter& impacts = std::nullopt) const;
    //! The closer of the first event at or after t and the last before it; ties go to the later.
    [[nodiscard]] std::optional<NewsEvent> nearest_event(core::UtcTime t) const;
    [[nodiscard]] std::vector<NewsEvent> by_currency(std::string_view code) const;
    [[nodiscard]] std::vector<NewsEvent> by_impact(NewsImpact impact) const;
    //! Throws ValueError for an unknown impact text.
    [[nodiscard]] std::vector<NewsEvent> by_impact(std::string_view impact) const;
    [[nodiscard]] std::vector<NewsEvent> by_currencies(std::span<const std::string> codes) const;
    [[nodiscard]] std::vector<NewsEvent> events_between_filtered(core::UtcTime start, core::UtcTime end,
                                                                 const CurrencyFilter& currencies = std::nullopt,
                                                                 const ImpactFilter& impacts = std::nullopt) const;
    //! A cursor over all events, or over those of the currencies when a list is given.
    [[nodiscard]] NewsRuntimeCursor cursor(const CurrencyFilter& currencies = std::nullopt) const;

private:
    struct Bucket {
        std::vector<std::uint32_t> positions;  // into events_
        std::vector<core::UtcTime> times;
    };

    //! Events of the buckets of `codes` within positions [first, last) of each, merged by time.
    [[nodiscard]] std::vector<NewsEvent> merged(std::span<const std::string> codes, std::optional<core::UtcTime> start,
                                                std::optional<core::UtcTime> end) const;

    std::vector<NewsEvent> events_;
    std::vector<core::UtcTime> times_;
    std::array<Bucket, SUPPORTED_NEWS_CURRENCIES.size()> currencies_;
    std::array<std::vector<std::uint32_t>, 6> impacts_;
    //! Per currency and impact, so that the next event of a filter is found by bisection
    //! even when the events of that impact are rare.
    std::array<std::array<Bucket, 6>, SUPPORTED_NEWS_CURRENCIES.size()> currency_impacts_;
    std::uint64_t version_ = 0;
};

}  // namespace tav::news
