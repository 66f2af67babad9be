#include "news/NewsDatabase.hpp"

#include <algorithm>
#include <numeric>

#include "core/IsoTime.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

std::size_t lower_bound_of(const std::vector<core::UtcTime>& times, core::UtcTime t, std::size_t from = 0) {
    return static_cast<std::size_t>(std::lower_bound(times.begin() + static_cast<std::ptrdiff_t>(from), times.end(), t) -
                                    times.begin());
}

std::size_t upper_bound_of(const std::vector<core::UtcTime>& times, core::UtcTime t, std::size_t from = 0) {
    return static_cast<std::size_t>(std::upper_bound(times.begin() + static_cast<std::ptrdiff_t>(from), times.end(), t) -
                                    times.begin());
}

std::size_t currency_slot(std::string_view code) {
    const auto* found = std::find(SUPPORTED_NEWS_CURRENCIES.begin(), SUPPORTED_NEWS_CURRENCIES.end(), code);
    return static_cast<std::size_t>(found - SUPPORTED_NEWS_CURRENCIES.begin());
}

bool passes(const ImpactFilter& impacts, NewsImpact impact) {
    return !impacts || std::find(impacts->begin(), impacts->end(), impact) != impacts->end();
}

std::vector<core::UtcTime> times_of(const std::vector<NewsEvent>& events) {
    std::vector<core::UtcTime> times;
    times.reserve(events.size());
    for (const NewsEvent& event : events) {
        times.push_back(event.timestamp_utc());
    }
    return times;
}

void stable_sort_by_time(std::vector<NewsEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const NewsEvent& a, const NewsEvent& b) { return a.timestamp_utc() < b.timestamp_utc(); });
}

}  // namespace

std::vector<NewsImpact> impacts_from_texts(std::span<const std::string> texts) {
    std::vector<NewsImpact> impacts;
    impacts.reserve(texts.size());
    for (const std::string& text : texts) {
        impacts.push_back(parse_news_impact(text));
    }
    return impacts;
}

std::optional<std::vector<std::string>> currency_key(const CurrencyFilter& currencies) {
    if (!currencies) {
        return std::nullopt;
    }
    std::vector<std::string> codes;
    for (const std::string& currency : *currencies) {
        std::string code = upper_ascii(core::trim_ascii(currency));
        if (is_supported_news_currency(code)) {
            codes.push_back(std::move(code));
        }
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

NewsRuntimeCursor::NewsRuntimeCursor(std::vector<NewsEvent> events) {
    replace(std::move(events));
}

void NewsRuntimeCursor::replace(std::vector<NewsEvent> events) {
    stable_sort_by_time(events);
    events_ = std::move(events);
    times_ = times_of(events_);
    index_ = 0;
    last_ = NewsCursorState{};
    if (!events_.empty()) {
        last_.next = events_.front();
    }
}

NewsCursorState NewsRuntimeCursor::update(std::optional<core::UtcTime> when) {
    if (!when) {
        return last_;
    }
    const core::UtcTime t = *when;
    if (events_.empty()) {
        last_ = NewsCursorState{};
        return last_;
    }
    if (last_.next && t >= last_.next->timestamp_utc()) {
        while (index_ < times_.size() && times_[index_] <= t) {
            ++index_;
        }
    } else if (index_ > 0 && t < times_[index_ - 1]) {
        index_ = upper_bound_of(times_, t);
    } else {
        index_ = upper_bound_of(times_, t, index_ > 0 ? index_ - 1 : 0);
    }
    NewsCursorState state;
    state.index = index_;
    if (index_ > 0) {
        state.previous = events_[index_ - 1];
        if (times_[index_ - 1] == t) {
            state.current = state.previous;
        }
    }
    if (index_ < events_.size()) {
        state.next = events_[index_];
    }
    last_ = state;
    return state;
}

NewsDatabase::NewsDatabase(std::vector<NewsEvent> events) {
    replace(std::move(events));
}

void NewsDatabase::replace(std::vector<NewsEvent> events) {
    stable_sort_by_time(events);
    std::array<Bucket, SUPPORTED_NEWS_CURRENCIES.size()> currencies;
    std::array<std::vector<std::uint32_t>, 6> impacts;
    std::array<std::array<Bucket, 6>, SUPPORTED_NEWS_CURRENCIES.size()> currency_impacts;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto position = static_cast<std::uint32_t>(i);
        const std::size_t currency = currency_slot(events[i].currency());
        const auto impact = static_cast<std::size_t>(events[i].impact());
        for (Bucket* bucket : {&currencies[currency], &currency_impacts[currency][impact]}) {
            bucket->positions.push_back(position);
            bucket->times.push_back(events[i].timestamp_utc());
        }
        impacts[impact].push_back(position);
    }
    times_ = times_of(events);
    events_ = std::move(events);
    currencies_ = std::move(currencies);
    impacts_ = std::move(impacts);
    currency_impacts_ = std::move(currency_impacts);
    ++version_;
}

std::vector<NewsEvent> NewsDatabase::events_at(core::UtcTime t) const {
    return {events_.begin() + static_cast<std::ptrdiff_t>(lower_bound_of(times_, t)),
            events_.begin() + static_cast<std::ptrdiff_t>(upper_bound_of(times_, t))};
}

std::vector<NewsEvent> NewsDatabase::events_between(core::UtcTime start, core::UtcTime end) const {
    if (end < start) {
        std::swap(start, end);
    }
    return {events_.begin() + static_cast<std::ptrdiff_t>(lower_bound_of(times_, start)),
            events_.begin() + static_cast<std::ptrdiff_t>(upper_bound_of(times_, end))};
}

std::vector<NewsEvent> NewsDatabase::upcoming_events(core::UtcTime t, std::optional<std::size_t> limit) const {
    const std::size_t first = lower_bound_of(times_, t);
    const std::size_t count = std::min(events_.size() - first, limit.value_or(events_.size()));
    return {events_.begin() + static_cast<std::ptrdiff_t>(first),
            events_.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<NewsEvent> NewsDatabase::previous_events(core::UtcTime t, std::optional<std::size_t> limit) const {
    const std::size_t before = lower_bound_of(times_, t);
    const std::size_t count = std::min(before, limit.value_or(before));
    std::vector<NewsEvent> found;
    found.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        found.push_back(events_[before - 1 - i]);
    }
    return found;
}

std::optional<NewsEvent> NewsDatabase::next_event(core::UtcTime t, const CurrencyFilter& currencies,
                                                  const ImpactFilter& impacts) const {
    const auto codes = currency_key(currencies);
    std::vector<std::size_t> slots;
    if (codes) {
        for (const std::string& code : *codes) {
            slots.push_back(currency_slot(code));
        }
    } else {
        for (std::size_t slot = 0; slot < currencies_.size(); ++slot) {
            slots.push_back(slot);
        }
    }
    // The first event at or after t in each list that can hold an answer; positions follow
    // the stored order, so equal times resolve to the earlier loaded event.
    std::optional<std::uint32_t> best;
    const auto consider = [&](const Bucket& bucket) {
        const std::size_t first = lower_bound_of(bucket.times, t);
        if (first < bucket.positions.size() && (!best || bucket.positions[first] < *best)) {
            best = bucket.positions[first];
        }
    };
    for (const std::size_t slot : slots) {
        if (!impacts) {
            consider(currencies_[slot]);
            continue;
        }
        for (const NewsImpact impact : *impacts) {
            consider(currency_impacts_[slot][static_cast<std::size_t>(impact)]);
        }
    }
    return best ? std::optional(events_[*best]) : std::nullopt;
}

std::optional<NewsEvent> NewsDatabase::nearest_event(core::UtcTime t) const {
    const std::size_t at = lower_bound_of(times_, t);
    if (events_.empty()) {
        return std::nullopt;
    }
    if (at == events_.size()) {
        return events_.back();
    }
    if (at == 0 || times_[at] - t <= t - times_[at - 1]) {
        return events_[at];
    }
    return events_[at - 1];
}

std::vector<NewsEvent> NewsDatabase::by_currency(std::string_view code) const {
    const std::size_t slot = currency_slot(upper_ascii(core::trim_ascii(code)));
    std::vector<NewsEvent> found;
    if (slot < currencies_.size()) {
        for (const std::uint32_t position : currencies_[slot].positions) {
            found.push_back(events_[position]);
        }
    }
    return found;
}

std::vector<NewsEvent> NewsDatabase::by_impact(NewsImpact impact) const {
    std::vector<NewsEvent> found;
    for (const std::uint32_t position : impacts_[static_cast<std::size_t>(impact)]) {
        found.push_back(events_[position]);
    }
    return found;
}

std::vector<NewsEvent> NewsDatabase::by_impact(std::string_view impact) const {
    return by_impact(parse_news_impact(impact));
}

std::vector<NewsEvent> NewsDatabase::merged(std::span<const std::string> codes, std::optional<core::UtcTime> start,
                                            std::optional<core::UtcTime> end) const {
    // Positions into the time-sorted list are merged by sorting them: the same order as
    // a k-way merge by time.
    std::vector<std::uint32_t> positions;
    for (const std::string& code : codes) {
        const Bucket& bucket = currencies_[currency_slot(code)];
        const std::size_t first = start ? lower_bound_of(bucket.times, *start) : 0;
        const std::size_t last = end ? upper_bound_of(bucket.times, *end) : bucket.times.size();
        if (first < last) {
            positions.insert(positions.end(), bucket.positions.begin() + static_cast<std::ptrdiff_t>(first),
                             bucket.positions.begin() + static_cast<std::ptrdiff_t>(last));
        }
    }
    std::sort(positions.begin(), positions.end());
    std::vector<NewsEvent> found;
    found.reserve(positions.size());
    for (const std::uint32_t position : positions) {
        found.push_back(events_[position]);
    }
    return found;
}

std::vector<NewsEvent> NewsDatabase::by_currencies(std::span<const std::string> codes) const {
    const auto key = currency_key(std::vector<std::string>(codes.begin(), codes.end()));
    return merged(*key, std::nullopt, std::nullopt);
}

std::vector<NewsEvent> NewsDatabase::events_between_filtered(core::UtcTime start, core::UtcTime end,
                                                             const CurrencyFilter& currencies,
                                                             const ImpactFilter& impacts) const {
    if (end < start) {
        std::swap(start, end);
    }
    const auto codes = currency_key(currencies);
    std::vector<NewsEvent> found = codes ? merged(*codes, start, end) : events_between(start, end);
    if (impacts) {
        std::erase_if(found, [&](const NewsEvent& event) { return !passes(impacts, event.impact()); });
    }
    return found;
}

NewsRuntimeCursor NewsDatabase::cursor(const CurrencyFilter& currencies) const {
    const auto codes = currency_key(currencies);
    return NewsRuntimeCursor(codes ? merged(*codes, std::nullopt, std::nullopt) : events_);
}

}  // namespace tav::news
