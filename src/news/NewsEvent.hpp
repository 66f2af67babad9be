// news/NewsEvent.hpp
//
// The runtime form of one economic-calendar event: what the terminal's News
// tab, the alerts, the chart markers and the trading panel's next-event line
// are built from. Stored events become these records when the news database
// is read; the replay indexes them.
//
// Every time is a UTC instant. Only the eight currencies below exist at run
// time; an event of any other currency cannot be built.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "core/UtcTime.hpp"

namespace tav::news {

//! The currencies the news features know, in alphabetical order.
inline constexpr std::array<std::string_view, 8> SUPPORTED_NEWS_CURRENCIES = {"AUD", "CAD", "CHF", "EUR",
                                                                              "GBP", "JPY", "NZD", "USD"};

//! An event's impact. The texts are stored and shown; wherever all impacts are
//! listed, they come in this order.
enum class NewsImpact { HIGH, MEDIUM, LOW, HOLIDAY, NON_ECONOMIC, UNKNOWN };

//! The impact of a text: trimmed and upper-cased, then exactly one of the impact
//! texts. Throws ValueError "'{text}' is not a valid NewsImpact" otherwise.
[[nodiscard]] NewsImpact parse_news_impact(std::string_view text);

//! Whether `code` (exact, upper case) is one of SUPPORTED_NEWS_CURRENCIES.
[[nodiscard]] bool is_supported_news_currency(std::string_view code) noexcept;

class NewsEvent {
public:
    //! Throws ValueError "Unsupported news currency: {currency}" (the trimmed,
    //! upper-cased text) for a currency outside SUPPORTED_NEWS_CURRENCIES.
    NewsEvent(core::UtcTime timestamp_utc, std::string_view currency, NewsImpact impact, std::string title,
              std::string actual = {}, std::string forecast = {}, std::string previous = {});
    //! The same with the impact as text; throws ValueError for an unknown impact text.
    NewsEvent(core::UtcTime timestamp_utc, std::string_view currency, std::string_view impact, std::string title,
              std::string actual = {}, std::string forecast = {}, std::string previous = {});

    [[nodiscard]] core::UtcTime timestamp_utc() const noexcept { return timestamp_utc_; }
    [[nodiscard]] const std::string& currency() const noexcept { return currency_; }
    [[nodiscard]] NewsImpact impact() const noexcept { return impact_; }
    [[nodiscard]] const std::string& title() const noexcept { return title_; }
    [[nodiscard]] const std::string& actual() const noexcept { return actual_; }
    [[nodiscard]] const std::string& forecast() const noexcept { return forecast_; }
    [[nodiscard]] const std::string& previous() const noexcept { return previous_; }

    [[nodiscard]] std::size_t hash() const noexcept;
    friend bool operator==(const NewsEvent&, const NewsEvent&) = default;

private:
    core::UtcTime timestamp_utc_;
    std::string currency_;
    NewsImpact impact_;
    std::string title_;
    std::string actual_;
    std::string forecast_;
    std::string previous_;
};

//! Reads an ISO 8601 date and time ("2024-03-05T14:30:00+01:00", "...Z", fractions
//! allowed); blanks around it are ignored, a text without an offset is UTC.
//! Throws ValueError "Invalid UTC timestamp: '{text}'" for unreadable text.
[[nodiscard]] core::UtcTime parse_utc_timestamp(std::string_view text);

//! The supported currencies that occur anywhere in the letters of a trading
//! symbol, in alphabetical order: "EUR/USD" gives EUR and USD, "XAUUSD" USD,
//! "GER40" none.
[[nodiscard]] std::vector<std::string_view> currencies_for_symbol(std::string_view symbol);

}  // namespace tav::news

template <>
struct tav::core::EnumText<tav::news::NewsImpact> {
    using E = tav::news::NewsImpact;
    static constexpr std::string_view TYPE_NAME = "NewsImpact";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES = {{
        {E::HIGH, "HIGH"},
        {E::MEDIUM, "MEDIUM"},
        {E::LOW, "LOW"},
        {E::HOLIDAY, "HOLIDAY"},
        {E::NON_ECONOMIC, "NON_ECONOMIC"},
        {E::UNKNOWN, "UNKNOWN"},
    }};
};

template <>
struct std::hash<tav::news::NewsEvent> {
    std::size_t operator()(const tav::news::NewsEvent& event) const noexcept { return event.hash(); }
};
