#include "news/NewsEvent.hpp"

#include <algorithm>
#include <functional>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

std::string checked_currency(std::string_view currency) {
    std::string code = upper_ascii(core::trim_ascii(currency));
    if (!is_supported_news_currency(code)) {
        throw core::ValueError("Unsupported news currency: " + code);
    }
    return code;
}

void mix(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

NewsImpact parse_news_impact(std::string_view text) {
    return core::parse_enum_strict<NewsImpact>(upper_ascii(core::trim_ascii(text)));
}

bool is_supported_news_currency(std::string_view code) noexcept {
    return std::binary_search(SUPPORTED_NEWS_CURRENCIES.begin(), SUPPORTED_NEWS_CURRENCIES.end(), code);
}

NewsEvent::NewsEvent(core::UtcTime timestamp_utc, std::string_view currency, NewsImpact impact, std::string title,
                     std::string actual, std::string forecast, std::string previous)
    : timestamp_utc_(timestamp_utc),
      currency_(checked_currency(currency)),
      impact_(impact),
      title_(std::move(title)),
      actual_(std::move(actual)),
      forecast_(std::move(forecast)),
      previous_(std::move(previous)) {}

NewsEvent::NewsEvent(core::UtcTime timestamp_utc, std::string_view currency, std::string_view impact,
                     std::string title, std::string actual, std::string forecast, std::string previous)
    : NewsEvent(timestamp_utc, currency, parse_news_impact(impact), std::move(title), std::move(actual),
                std::move(forecast), std::move(previous)) {}

std::size_t NewsEvent::hash() const noexcept {
    const std::hash<std::string> text_hash;
    std::size_t seed = std::hash<long long>{}(core::epoch_us(timestamp_utc_));
    mix(seed, text_hash(currency_));
    mix(seed, static_cast<std::size_t>(impact_));
    for (const std::string* text : {&title_, &actual_, &forecast_, &previous_}) {
        mix(seed, text_hash(*text));
    }
    return seed;
}

core::UtcTime parse_utc_timestamp(std::string_view text) {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed) {
        throw core::ValueError("Invalid UTC timestamp: '" + std::string(text) + "'");
    }
    return parsed->utc_us();
}

std::vector<std::string_view> currencies_for_symbol(std::string_view symbol) {
    std::string letters;
    letters.reserve(symbol.size());
    for (const char c : symbol) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            letters.push_back(c);
        }
    }
    letters = upper_ascii(letters);
    std::vector<std::string_view> found;
    for (const std::string_view code : SUPPORTED_NEWS_CURRENCIES) {
        if (letters.find(code) != std::string::npos) {
            found.push_back(code);
        }
    }
    return found;
}

}  // namespace tav::news
