// instruments/ExchangeCalendarResolver.cpp
#include "instruments/ExchangeCalendarResolver.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"

namespace tav::instruments {

namespace {

void check_zone(const std::string& requested, const MarketCalendar& calendar) {
    if (core::find_zone(requested) == nullptr) {
        throw CalendarCompatibilityError(fmt::format("Invalid dataset timezone '{}'.", requested));
    }
    if (requested != calendar.timezone_name()) {
        throw CalendarCompatibilityError(fmt::format("Dataset timezone '{}' does not match calendar timezone '{}'.",
                                                     requested, calendar.timezone_name()));
    }
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

MarketCalendar regular_fallback(const MarketCalendar& calendar, Date start, std::optional<Date> end) {
    MarketCalendarFields fields = calendar.fields();
    fields.coverage_start = start;
    fields.coverage_end = end.value_or(start);
    fields.source += "; explicit regular-session fallback";
    return MarketCalendar(std::move(fields));
}

}  // namespace

ExchangeCalendarResolver::ExchangeCalendarResolver(std::vector<std::filesystem::path> resource_paths)
    : paths_(resource_paths.empty() ? default_calendar_resource_paths() : std::move(resource_paths)) {}

void ExchangeCalendarResolver::reset(std::vector<std::filesystem::path> resource_paths) {
    std::lock_guard lock(mutex_);
    paths_ = resource_paths.empty() ? default_calendar_resource_paths() : std::move(resource_paths);
    calendars_.reset();
}

const std::map<std::string, MarketCalendar, std::less<>>& ExchangeCalendarResolver::loaded() {
    if (!calendars_) {
        std::map<std::string, MarketCalendar, std::less<>> calendars;
        for (const auto& path : paths_) {
            MarketCalendar calendar = load_calendar_resource(path);
            if (calendars.contains(calendar.calendar_id())) {
                throw CalendarResourceError(
                    fmt::format("Duplicate calendar identity '{}'.", calendar.calendar_id()));
            }
            calendars.emplace(calendar.calendar_id(), std::move(calendar));
        }
        calendars_ = std::move(calendars);
    }
    return *calendars_;
}

MarketCalendar ExchangeCalendarResolver::get(std::string_view calendar_id) {
    std::lock_guard lock(mutex_);
    const auto& calendars = loaded();
    const auto it = calendars.find(calendar_id);
    if (it == calendars.end()) {
        throw CalendarResolutionError(fmt::format("Calendar resource '{}' is not installed.", calendar_id));
    }
    return it->second;
}

std::vector<MarketCalendar> ExchangeCalendarResolver::all() {
    std::lock_guard lock(mutex_);
    std::vector<MarketCalendar> out;
    for (const auto& [id, calendar] : loaded()) {
        out.push_back(calendar);
    }
    return out;
}

CalendarResolution ExchangeCalendarResolver::resolve(const CalendarQuery& query) {
    using core::ExchangeId;
    using core::MarketId;
    const MarketId market = query.market_id.member().value_or(MarketId::UNKNOWN);
    const ExchangeId exchange = normalize_exchange_alias(query.exchange_id);
    const auto policy = core::parse_enum_strict<CalendarCoveragePolicy>(query.coverage_policy.text());

    if (market == MarketId::FOREX || exchange == ExchangeId::FOREX_VIRTUAL) {
        MarketCalendar calendar = forex_calendar();
        check_zone(query.timezone_name, calendar);
        return {std::move(calendar), "unbounded", "legacy_forex"};
    }

    const bool indian_market = market == MarketId::NSE || market == MarketId::BSE;
    const bool indian_exchange = exchange == ExchangeId::NSE || exchange == ExchangeId::BSE;
    if (indian_market || indian_exchange) {
        if (!indian_exchange) {
            throw CalendarResolutionError("Indian equity replay requires explicit NSE or BSE exchange metadata.");
        }
        const std::string expected = calendar_identity_for_exchange(exchange);
        std::string requested(core::trim_ascii(query.calendar_id));
        if (std::find(LEGACY_INDIAN_IDS.begin(), LEGACY_INDIAN_IDS.end(), requested) != LEGACY_INDIAN_IDS.end()) {
            requested = expected;
        }
        if (!requested.empty() && requested != expected) {
            throw CalendarCompatibilityError(fmt::format("Dataset calendar '{}' does not match {} calendar '{}'.",
                                                         query.calendar_id, upper_ascii(core::enum_text(exchange)),
                                                         expected));
        }
        MarketCalendar calendar = get(expected);
        check_zone(query.timezone_name, calendar);
        const std::string version(core::trim_ascii(query.calendar_version));
        if (!version.empty() && version != calendar.calendar_version()) {
            throw CalendarCompatibilityError(
                fmt::format("Calendar version '{}' is unavailable for {}; installed version is '{}'.",
                            query.calendar_version, expected, calendar.calendar_version()));
        }
        const std::string status = query.start_date
                                       ? calendar.coverage_status(*query.start_date,
                                                                  query.end_date.value_or(*query.start_date))
                                       : "unknown";
        if (query.start_date && status != "covered" && status != "unbounded") {
            if (policy == CalendarCoveragePolicy::STRICT) {
                const auto bound = [](std::optional<Date> d) { return d ? iso_date_text(*d) : std::string("None"); };
                throw CalendarCompatibilityError(
                    fmt::format("Dataset date range is {} calendar coverage {} to {} for {}.", status,
                                bound(calendar.coverage_start()), bound(calendar.coverage_end()), expected));
            }
            if (policy == CalendarCoveragePolicy::EXPLICIT_REGULAR_FALLBACK) {
                return {regular_fallback(calendar, *query.start_date, query.end_date), status,
                        "explicit_regular_fallback"};
            }
        }
        return {std::move(calendar), status, std::string(core::enum_text(policy))};
    }

    if (exchange == ExchangeId::UNKNOWN && market != MarketId::UNKNOWN) {
        throw CalendarResolutionError(
            fmt::format("Market '{}' has no explicit exchange calendar metadata.", core::enum_text(market)));
    }
    return {always_open_calendar(fmt::format("{}_{}_replay", core::enum_text(market), query.timezone_name)),
            "unbounded", "legacy_non_exchange"};
}

ExchangeCalendarResolver& default_exchange_calendar_resolver() {
    static ExchangeCalendarResolver resolver;
    return resolver;
}

void set_default_calendar_resources_folder(const std::filesystem::path& resources_folder) {
    default_exchange_calendar_resolver().reset(default_calendar_resource_paths(resources_folder));
}

MarketCalendar resolved_exchange_calendar(std::string_view calendar_id) {
    return default_exchange_calendar_resolver().get(calendar_id);
}

}  // namespace tav::instruments
