// providers/dukascopy_downloader/MarketClosedHours.cpp
#include "providers/dukascopy_downloader/MarketClosedHours.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/TimeZones.hpp"
#include "instruments/dukascopy_instrument_config.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "core/AsciiText.hpp"

namespace tav::providers::dukascopy {

namespace {

using namespace std::chrono;

// Monday 0 .. Sunday 6.
int weekday_from_monday(sys_days day) { return static_cast<int>((weekday{day}.c_encoding() + 6) % 7); }

sys_days nth_weekday(year y, month m, weekday w, unsigned n) { return sys_days{y / m / w[n]}; }

sys_days last_weekday(year y, month m, weekday w) { return sys_days{y / m / w[last]}; }

}  // namespace

year_month_day western_easter_sunday(int y) {
    const int g = y % 19;
    const int c = y / 100;
    const int h = (c - c / 4 - (8 * c + 13) / 25 + 19 * g + 15) % 30;
    const int i = h - (h / 28) * (1 - (h / 28) * (29 / (h + 1)) * ((21 - g) / 11));
    const int j = (y + y / 4 + i + 2 - c + c / 4) % 7;
    const int m = 3 + (i - j + 40) / 44;
    const int d = i - j + 28 - 31 * (m / 4);
    return year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)};
}

bool is_metal_holiday_closure(core::LocalTime new_york) {
    const auto local_day = floor<days>(new_york);
    const sys_days d{local_day.time_since_epoch()};
    const year_month_day date{d};
    const auto hour = duration_cast<hours>(new_york - local_day).count();
    const year y = date.year();
    const sys_days good_friday = sys_days{western_easter_sunday(static_cast<int>(y))} - days{2};
    if (date.month() == January && date.day() == day{1}) {
        return true;
    }
    if (d == good_friday || (date.month() == December && date.day() == day{25})) {
        return true;
    }
    if (date.month() == December && date.day() == day{31} && hour >= 19) {
        return true;
    }
    if (d == good_friday - days{1} && hour >= 18) {
        return true;
    }
    const std::pair<sys_days, int> early_closes[] = {
        {nth_weekday(y, January, Monday, 3), 15}, {nth_weekday(y, February, Monday, 3), 15},
        {last_weekday(y, May, Monday), 14},       {sys_days{y / June / 19}, 13},
        {sys_days{y / July / 3}, 13},
    };
    return std::any_of(std::begin(early_closes), std::end(early_closes),
                       [&](const auto& close) { return d == close.first && hour >= close.second; });
}

DatafeedInstruments::DatafeedInstruments()
    : registry_(instruments::InstrumentSpecificationRegistry::from_dukascopy_config(
          instruments::dukascopy_instrument_config())) {}

instruments::InstrumentSpecification DatafeedInstruments::instrument_specification(std::string_view user_symbol) {
    const std::string symbol = normalize_symbol(user_symbol);
    auto instrument = registry_.get(symbol);
    if (core::ascii_lower(instrument.instrument_type) != "unknown" || !is_generic_forex_symbol(symbol)) {
        return instrument;
    }
    const bool yen = symbol.ends_with("JPY");
    const core::Json entry = {{"dukascopy_symbol", symbol},
                              {"display_name", symbol.substr(0, 3) + "/" + symbol.substr(3)},
                              {"price_scale", yen ? 1000 : 100000},
                              {"pip_size", yen ? 0.01 : 0.0001},
                              {"asset_class", "forex"}};
    auto generic = instruments::specification_from_config(symbol, entry);
    registry_.register_specification(generic);
    return generic;
}

namespace {

//! The disposition of one hour of an instrument already looked up.
DownloadHourDisposition disposition_of(const instruments::InstrumentSpecification& instrument,
                                       core::UtcTime hour_start) {
    if (!instrument.calendar.is_market_open(hour_start)) {
        return DownloadHourDisposition::EXPECTED_EMPTY;
    }
    const std::string type = core::ascii_lower(instrument.instrument_type);
    const bool metal = type == "metal";
    if (!metal && type != "forex") {
        return DownloadHourDisposition::ACQUIRE;
    }
    static const date::time_zone* const new_york = core::find_zone("America/New_York");
    if (new_york == nullptr) {
        throw core::RuntimeError("The time zone America/New_York is not available");
    }
    const auto local = core::LocalTime{floor<microseconds>(core::utc_to_local(hour_start, *new_york)).time_since_epoch()};
    const auto local_day = floor<days>(local);
    const int weekday = weekday_from_monday(sys_days{local_day.time_since_epoch()});
    const auto hour = duration_cast<hours>(local - local_day).count();
    const bool closed = (metal && weekday <= 3 && hour == 17) || (weekday == 4 && hour >= 17) || weekday == 5 ||
                        (weekday == 6 && hour < (metal ? 18 : 17)) || (metal && is_metal_holiday_closure(local));
    return closed ? DownloadHourDisposition::EXPECTED_EMPTY : DownloadHourDisposition::ACQUIRE;
}

}  // namespace

DownloadHourDisposition DatafeedInstruments::hour_disposition(std::string_view symbol, core::UtcTime hour_start) {
    return disposition_of(instrument_specification(symbol), hour_start);
}

std::pair<std::vector<core::UtcTime>, std::vector<core::UtcTime>> DatafeedInstruments::filter_download_hours(
    std::string_view symbol, const std::vector<core::UtcTime>& hours) {
    std::pair<std::vector<core::UtcTime>, std::vector<core::UtcTime>> split;
    if (hours.empty()) {
        return split;
    }
    // One look-up for the whole list: the instrument record is a sizeable copy.
    const auto instrument = instrument_specification(symbol);
    for (const auto hour : hours) {
        (disposition_of(instrument, hour) == DownloadHourDisposition::ACQUIRE ? split.first : split.second)
            .push_back(hour);
    }
    return split;
}

}  // namespace tav::providers::dukascopy
