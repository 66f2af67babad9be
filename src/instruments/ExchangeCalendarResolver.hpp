// instruments/ExchangeCalendarResolver.hpp
//
// The installed exchange calendars, read from their resource files on first
// use, and the rules that pick the calendar of a dataset from its market,
// exchange, zone, calendar id, version and date range.
//
// Loading is all or nothing: a file that fails, or two files claiming one id,
// leave the resolver unloaded so the next use reads again. The first load is
// guarded by a lock because the process-wide resolver may be first used from
// a download worker; once loaded, the calendars are only read.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/exchange_calendar.hpp"

namespace tav::instruments {

//! What a dataset says about its calendar; every field is passed by name.
struct CalendarQuery {
    core::EnumOrText<core::MarketId> market_id;      //!< parsed leniently
    core::EnumOrText<core::ExchangeId> exchange_id;  //!< through the alias table
    std::string timezone_name;
    std::string calendar_id;
    std::string calendar_version;
    std::optional<Date> start_date;
    std::optional<Date> end_date;
    //! Parsed strictly: an unknown text is a plain ValueError.
    core::EnumOrText<CalendarCoveragePolicy> coverage_policy = CalendarCoveragePolicy::STRICT;
};

class ExchangeCalendarResolver {
public:
    //! Ids of earlier releases that stand for the current NSE or BSE calendar.
    static constexpr std::array<std::string_view, 3> LEGACY_INDIAN_IDS{"bse-cash-v1", "nse-cash-v1",
                                                                       "india-market-calendar-v1"};

    //! The given files in order, or the default files when none are given. Reads nothing yet.
    explicit ExchangeCalendarResolver(std::vector<std::filesystem::path> resource_paths = {});

    [[nodiscard]] const std::vector<std::filesystem::path>& resource_paths() const noexcept { return paths_; }

    //! Throws CalendarResolutionError "Calendar resource '{id}' is not installed."
    //! and the resource errors of loading.
    [[nodiscard]] MarketCalendar get(std::string_view calendar_id);
    //! Every installed calendar, ordered by id.
    [[nodiscard]] std::vector<MarketCalendar> all();

    [[nodiscard]] CalendarResolution resolve(const CalendarQuery& query);

    //! Points the resolver at other files and forgets what it read.
    void reset(std::vector<std::filesystem::path> resource_paths);

private:
    const std::map<std::string, MarketCalendar, std::less<>>& loaded();

    std::vector<std::filesystem::path> paths_;
    std::mutex mutex_;
    std::optional<std::map<std::string, MarketCalendar, std::less<>>> calendars_;
};

//! The process-wide resolver, made on first use over `default_calendar_resource_paths()`.
[[nodiscard]] ExchangeCalendarResolver& default_exchange_calendar_resolver();
//! Points the process-wide resolver at the calendars of another resources folder
//! (the composition root and tests); what it had read is forgotten.
void set_default_calendar_resources_folder(const std::filesystem::path& resources_folder);
//! `get` of the process-wide resolver.
[[nodiscard]] MarketCalendar resolved_exchange_calendar(std::string_view calendar_id);

}  // namespace tav::instruments
