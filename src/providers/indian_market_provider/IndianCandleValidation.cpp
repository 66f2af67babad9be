// providers/indian_market_provider/IndianCandleValidation.cpp

#include "providers/indian_market_provider/IndianCandleValidation.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/indian_market_provider/IndianCandleWindows.hpp"
#include "providers/provider_sdk/AnswerRanges.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"

namespace tav::providers::indian {

namespace {

using namespace std::chrono;

const core::Json* present(const core::Json& row, std::string_view key) {
    const core::Json* value = core::find_key(row, key);
    if (value == nullptr || value->is_null() || (value->is_string() && value->get<std::string>().empty())) {
        return nullptr;
    }
    return value;
}

std::string text_of(const core::Json& value) {
    return value.is_string() ? value.get<std::string>() : core::dump_json(value);
}

//! A number, or 0.0 for a missing or empty value. Throws core::ValueError for one that does not convert.
double number_or_zero(const core::Json& row, std::string_view key) {
    const core::Json* value = present(row, key);
    if (value == nullptr) {
        return 0.0;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        if (const auto number = core::parse_double(value->get<std::string>())) {
            return *number;
        }
    }
    throw core::ValueError("could not convert to a number: '" + text_of(*value) + "'");
}

storage::MetadataMap row_metadata(const core::Json& row) {
    storage::MetadataMap metadata;
    if (const core::Json* map = core::find_key(row, "metadata"); map != nullptr && map->is_object()) {
        for (const auto& [key, value] : map->items()) {
            metadata.emplace(key, value);
        }
    }
    return metadata;
}

std::string kolkata_text(core::UtcTime instant) {
    return core::format_iso_naive(indian_wall_clock(instant), core::IsoPrecision::AUTO) + "+05:30";
}

Date kolkata_date(core::UtcTime instant) { return floor<days>(indian_wall_clock(instant)); }

//! The regular session's opening time of a date, if it trades.
std::optional<TimeOfDay> regular_open(Date date, core::ExchangeId exchange, const IndianTradingCalendar& calendar) {
    for (const auto& session : calendar.sessions_for(date, exchange).sessions) {
        if (session.session_id == "regular") {
            return session.start_time;
        }
    }
    return std::nullopt;
}

}  // namespace

storage::RecordTimestamp row_timestamp(const core::Json& row) {
    const core::Json* value = nullptr;
    for (const auto* key : {"timestamp", "datetime", "time"}) {
        if ((value = present(row, key)) != nullptr) {
            break;
        }
    }
    if (value == nullptr) {
        throw core::ValueError("Indian provider row is missing a timestamp.");
    }
    const std::string text = text_of(*value);
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed) {
        throw core::ValueError("Invalid isoformat string: '" + text + "'");
    }
    if (parsed->utc_offset) {
        return storage::RecordTimestamp::aware(parsed->utc_us());
    }
    return storage::RecordTimestamp::naive(parsed->local_us());
}

storage::OHLCRecord candle_from_row(const core::Json& row) {
    return storage::OHLCRecord(storage::RecordTimestamp::aware(indian_market_datetime(row_timestamp(row))),
                               number_or_zero(row, "open"), number_or_zero(row, "high"), number_or_zero(row, "low"),
                               number_or_zero(row, "close"), number_or_zero(row, "volume"), row_metadata(row));
}

storage::TickRecord tick_from_row(const core::Json& row) {
    double price = 0.0;
    for (const auto* key : {"price", "last_price", "ltp", "close"}) {
        if (core::find_key(row, key) != nullptr) {
            price = number_or_zero(row, key);
            break;
        }
    }
    const double bid = core::find_key(row, "bid") != nullptr ? number_or_zero(row, "bid") : price;
    const double ask = core::find_key(row, "ask") != nullptr ? number_or_zero(row, "ask") : price;
    const double volume =
        core::find_key(row, "volume") != nullptr ? number_or_zero(row, "volume") : number_or_zero(row, "quantity");
    if (!answer_price_in_range(price) || !answer_price_in_range(bid) || !answer_price_in_range(ask) ||
        !answer_volume_in_range(volume)) {
        throw core::ValueError("Indian provider tick row has a price or volume out of range.");
    }
    storage::MetadataMap metadata{{"trade_price", price}};
    for (auto& [key, value] : row_metadata(row)) {
        metadata[key] = std::move(value);
    }
    return storage::TickRecord(storage::RecordTimestamp::aware(indian_market_datetime(row_timestamp(row))), bid, ask,
                               volume, std::move(metadata));
}

std::variant<storage::TickRecord, storage::OHLCRecord> record_from_row(
    const core::Json& row, const core::EnumOrText<storage::UniversalRecordType>& data_type) {
    if (normalize_record_type(data_type) == storage::UniversalRecordType::TICK) {
        return tick_from_row(row);
    }
    return candle_from_row(row);
}

bool request_intersects_active_session(core::UtcTime start, core::UtcTime end, core::ExchangeId exchange_id,
                                       const IndianTradingCalendar& calendar) {
    for (Date date = kolkata_date(start); date <= kolkata_date(end); date += days{1}) {
        for (const auto& session : calendar.sessions_for(date, exchange_id).sessions) {
            if (session.session_id != "regular") {
                continue;
            }
            const core::UtcTime open = indian_market_datetime(storage::RecordTimestamp::naive(core::LocalTime{date} + session.start_time));
            const core::UtcTime close = indian_market_datetime(storage::RecordTimestamp::naive(core::LocalTime{date} + session.end_time));
            if (std::max(start, open) <= std::min(end, close)) {
                return true;
            }
        }
    }
    return false;
}

std::int64_t suspected_intraday_gaps(const std::vector<storage::OHLCRecord>& records, std::int64_t interval_seconds,
                                     const IndianTradingCalendar& calendar, core::ExchangeId exchange_id) {
    if (interval_seconds <= 0 || interval_seconds >= 86400 || records.size() < 2) {
        return 0;
    }
    std::int64_t gaps = 0;
    std::optional<Date> looked_up;  // the calendar is asked once per date
    bool holiday = false;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const core::UtcTime before = records[i - 1].timestamp.utc();
        const core::UtcTime after = records[i].timestamp.utc();
        const Date date = kolkata_date(after);
        if (kolkata_date(before) != date) {
            continue;
        }
        if (looked_up != date) {
            looked_up = date;
            holiday = calendar.sessions_for(date, exchange_id).holiday;
        }
        if (holiday) {
            continue;
        }
        const auto between = duration_cast<seconds>(after - before).count();
        if (between > interval_seconds) {
            gaps += std::max<std::int64_t>(0, between / interval_seconds - 1);
        }
    }
    return gaps;
}

IndianCandleValidation validate_indian_candles(const std::vector<core::Json>& rows, const IndianCandleRange& range,
                                               const IndianTradingCalendar& calendar, std::string_view expiry) {
    const core::UtcTime start = indian_market_datetime(range.start);
    const core::UtcTime end = indian_market_datetime(range.end);
    const std::int64_t interval = indian_timeframe_seconds(range.timeframe);
    const auto interval_us = seconds{interval};

    std::vector<storage::OHLCRecord> held;
    held.reserve(rows.size());
    std::unordered_map<std::int64_t, std::size_t> by_time;
    bool in_order = true;
    std::optional<core::UtcTime> last_arrival;
    std::int64_t duplicates = 0;
    std::optional<Date> open_date;
    std::optional<TimeOfDay> open_time;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto fail = [n = index + 1](std::string_view what) {
            throw IndianCandleValidationError("Candle row " + std::to_string(n) + " " + std::string(what));
        };
        const core::Json& row = rows[index];
        if (!row.is_object()) {
            fail("has a malformed shape.");
        }
        std::optional<storage::OHLCRecord> parsed;
        try {
            parsed = candle_from_row(row);
        } catch (const core::Error& error) {
            fail(std::string("is malformed: ") + error.what());
        }
        storage::OHLCRecord& record = *parsed;
        const core::UtcTime time = record.timestamp.utc();
        if (time < start || time > end) {
            fail("is outside the requested range.");
        }
        const double volume = record.volume.value_or(0.0);
        if (!std::isfinite(record.open) || !std::isfinite(record.high) || !std::isfinite(record.low) ||
            !std::isfinite(record.close) || !std::isfinite(volume)) {
            fail("contains a non-finite OHLCV value.");
        }
        if (record.open < 0 || record.high < 0 || record.low < 0 || record.close < 0) {
            fail("contains a negative price.");
        }
        if (volume < 0) {
            fail("contains negative volume.");
        }
        if (!answer_price_in_range(record.open) || !answer_price_in_range(record.high) ||
            !answer_price_in_range(record.low) || !answer_price_in_range(record.close)) {
            fail("contains a price out of range.");
        }
        if (!answer_volume_in_range(volume)) {
            fail("contains a volume out of range.");
        }
        if (record.high < record.low) {
            fail("has high below low.");
        }
        if (record.high < std::max(record.open, record.close)) {
            fail("has high below open or close.");
        }
        if (record.low > std::min(record.open, record.close)) {
            fail("has low above open or close.");
        }
        const auto& metadata = record.metadata.map();
        if (const auto oi = metadata.find("open_interest");
            oi != metadata.end() && !oi->second.is_null() && !(oi->second.is_string() && oi->second.get<std::string>().empty())) {
            const std::optional<double> value = oi->second.is_number() ? std::optional(oi->second.get<double>())
                                                : oi->second.is_string() ? core::parse_double(oi->second.get<std::string>())
                                                                         : std::nullopt;
            if (!value || !answer_volume_in_range(*value)) {
                fail("has invalid open interest.");
            }
        }
        if (interval < 86400) {
            const core::LocalTime local = indian_wall_clock(time);
            const Date date = floor<days>(local);
            const auto since_midnight = local - core::LocalTime{date};
            bool aligned = since_midnight % seconds{1} == microseconds{0} && since_midnight % interval_us == microseconds{0};
            if (!aligned && since_midnight % seconds{1} == microseconds{0}) {
                // Bars may also be counted from the session open (09:15 for 30- and 60-minute bars).
                if (open_date != date) {
                    open_date = date;
                    open_time = regular_open(date, range.exchange_id, calendar);
                }
                aligned = open_time && since_midnight >= *open_time &&
                          (since_midnight - *open_time) % interval_us == microseconds{0};
            }
            if (!aligned) {
                fail("is not aligned to timeframe " + range.timeframe + ".");
            }
        }
        in_order = in_order && (!last_arrival || *last_arrival <= time);
        last_arrival = time;
        const auto [found, inserted] = by_time.try_emplace(core::epoch_us(time), held.size());
        if (!inserted) {
            if (!(held[found->second] == record)) {
                throw IndianCandleValidationError("Conflicting candles share timestamp " + kolkata_text(time) + ".");
            }
            ++duplicates;
            continue;
        }
        held.push_back(std::move(record));
    }
    std::sort(held.begin(), held.end(),
              [](const auto& a, const auto& b) { return a.timestamp.utc() < b.timestamp.utc(); });

    const auto expiry_date = zerodha::parse_optional_date(expiry, "expiry");
    std::string classification = "not_empty";
    if (held.empty()) {
        if (expiry_date && kolkata_date(start) > *expiry_date) {
            classification = "post_expiry";
        } else if (!request_intersects_active_session(start, end, range.exchange_id, calendar)) {
            classification = "market_closed";
        } else {
            throw IndianCandleValidationError(
                "Provider returned no candles for a range intersecting an active exchange session.");
        }
    }
    const std::int64_t gaps = suspected_intraday_gaps(held, interval, calendar, range.exchange_id);
    std::vector<std::string> warnings;
    if (!in_order) {
        warnings.emplace_back("Provider candles were returned out of order and were sorted deterministically.");
    }
    if (gaps > 0) {
        warnings.push_back("Detected " + std::to_string(gaps) +
                           " suspected intraday candle gap(s); no synthetic candles were created.");
    }
    storage::MetadataMap summary{
        {"received", rows.size()},
        {"accepted", held.size()},
        {"exact_duplicates_removed", duplicates},
        {"conflicting_duplicates", 0},
        {"suspected_gaps", gaps},
        {"empty_classification", classification},
        {"warnings", warnings},
        {"timezone", std::string(INDIAN_TIMEZONE)},
    };
    return {std::move(held), std::move(summary)};
}

}  // namespace tav::providers::indian
