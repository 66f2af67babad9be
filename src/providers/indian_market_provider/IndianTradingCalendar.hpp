// providers/indian_market_provider/IndianTradingCalendar.hpp
//
// Which sessions an Indian exchange holds on a local date.
//
// The calendar works in one of two modes, fixed at construction:
//   - packaged (no holiday or half-day list given): the NSE and BSE exchange
//     calendars that ship with the program decide, holidays, early closes and
//     special sessions included; a calendar that is missing or broken fails
//     construction and every later question, never falling back;
//   - explicit: weekdays trade 09:15-15:30 (15:00 on a listed half day), and
//     weekends and listed holidays are closed.
// In both modes a trading date also carries the pre-open (09:00-09:15) and
// post-close (15:40-16:00) sessions, which describe the day but hold no data.
// Dates and times are Kolkata wall-clock values.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/UtcTime.hpp"
#include "instruments/MarketCalendar.hpp"
#include "providers/indian_market_provider/IndianMarketVocabulary.hpp"

namespace tav::providers::indian {

using instruments::Date;
using instruments::TimeOfDay;

struct IndianTradingSession {
    std::string session_id;
    std::string display_name;
    TimeOfDay start_time{};
    TimeOfDay end_time{};
    //! Described, but no replayable data is expected in it.
    bool metadata_only = false;
    std::map<std::string, std::string> metadata{};

    bool operator==(const IndianTradingSession&) const = default;
};

struct IndianTradingDay {
    Date trading_date{};
    core::ExchangeId exchange_id = core::ExchangeId::NSE;
    //! Empty on a holiday.
    std::vector<IndianTradingSession> sessions{};
    bool holiday = false;
    bool half_day = false;
    std::string reason{};
};

class IndianTradingCalendar {
public:
    //! Packaged mode. Throws the calendar errors of resolving "NSE_EQ".
    IndianTradingCalendar();
    //! Explicit mode when either list is given (a missing one counts as empty),
    //! else packaged mode. An empty `version` takes the packaged calendar's
    //! version, or "india-market-calendar-v1" in explicit mode.
    IndianTradingCalendar(std::optional<std::set<Date>> holidays, std::optional<std::set<Date>> half_days,
                          std::string version = {});

    [[nodiscard]] bool packaged() const noexcept { return packaged_; }
    //! Empty in packaged mode.
    [[nodiscard]] const std::set<Date>& holidays() const noexcept { return holidays_; }
    [[nodiscard]] const std::set<Date>& half_days() const noexcept { return half_days_; }
    [[nodiscard]] const std::string& version() const noexcept { return version_; }

    //! "NSE_EQ" for NSE, "BSE_EQ" for BSE. Throws as normalize_exchange does.
    [[nodiscard]] static std::string calendar_id(const core::EnumOrText<core::ExchangeId>& exchange_id);

    [[nodiscard]] IndianTradingDay sessions_for(Date trading_date,
                                                const core::EnumOrText<core::ExchangeId>& exchange_id =
                                                    core::ExchangeId::NSE) const;

    //! The holiday dates (weekends included) from the start's date to the end's, ascending.
    [[nodiscard]] std::vector<Date> skipped_holidays(core::LocalTime start, core::LocalTime end,
                                                     const core::EnumOrText<core::ExchangeId>& exchange_id) const;

private:
    [[nodiscard]] IndianTradingDay packaged_day(Date trading_date, core::ExchangeId exchange) const;
    [[nodiscard]] IndianTradingDay explicit_day(Date trading_date, core::ExchangeId exchange) const;

    bool packaged_ = true;
    std::set<Date> holidays_;
    std::set<Date> half_days_;
    std::string version_;
};

//! How many sessions with the id "regular" the calendar reports over every
//! date from the start's to the end's, both included (dates taken as given).
[[nodiscard]] int count_regular_sessions(core::LocalTime start, core::LocalTime end,
                                         const core::EnumOrText<core::ExchangeId>& exchange_id,
                                         const IndianTradingCalendar& calendar);

}  // namespace tav::providers::indian
