// providers/dukascopy_downloader/MarketClosedHours.hpp
//
// Which UTC hours of a download are worth requesting. An hour is closed when
// the instrument's calendar says so or, for forex and metals, by the
// provider's session rules in New York time: the weekly boundary at 17:00
// (18:00 for the metals' Sunday opening), the metals' daily maintenance hour
// 17:00-18:00 and their United States holiday closures. Closed hours are never
// requested and count as resolved coverage.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"
#include "instruments/InstrumentSpecification.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"

namespace tav::providers::dukascopy {

//! Western (Gregorian) Easter Sunday of `year`.
[[nodiscard]] std::chrono::year_month_day western_easter_sunday(int year);

//! The metals' holiday closures, for a New York wall-clock time.
[[nodiscard]] bool is_metal_holiday_closure(core::LocalTime new_york);

//! The instrument registry of one downloader: the configured instruments plus
//! the generic currency pairs met so far.
class DatafeedInstruments {
public:
    DatafeedInstruments();

    //! The instrument of a symbol: configured, a generic six-letter pair
    //! (registered on first use), or the always-open default.
    [[nodiscard]] instruments::InstrumentSpecification instrument_specification(std::string_view symbol);

    [[nodiscard]] DownloadHourDisposition hour_disposition(std::string_view symbol, core::UtcTime hour_start);
    [[nodiscard]] bool is_expected_market_closed_hour(std::string_view symbol, core::UtcTime hour_start) {
        return hour_disposition(symbol, hour_start) == DownloadHourDisposition::EXPECTED_EMPTY;
    }
    //! (hours to acquire, skipped hours), both in the given order.
    [[nodiscard]] std::pair<std::vector<core::UtcTime>, std::vector<core::UtcTime>> filter_download_hours(
        std::string_view symbol, const std::vector<core::UtcTime>& hours);

private:
    instruments::InstrumentSpecificationRegistry registry_;
};

}  // namespace tav::providers::dukascopy
