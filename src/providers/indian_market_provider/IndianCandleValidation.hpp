// providers/indian_market_provider/IndianCandleValidation.hpp
//
// Provider rows turned into records, and the strict check of one window's
// candles before they are kept or published: one bad row fails the whole
// window with a message naming the row. Only arrival order, exact duplicates
// and holes between bars are tolerated, as warnings.
//
// Intraday bars must be aligned to their timeframe, counted either from
// local midnight or from that date's regular session open, so the broker's
// 30- and 60-minute bars stamped from the 09:15 open pass.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "providers/indian_market_provider/IndianTradingCalendar.hpp"
#include "storage/MetadataMap.hpp"
#include "storage/RecordTimestamp.hpp"
#include "storage/UniversalRecord.hpp"

namespace tav::providers::indian {

//! A window's candles failed validation.
class IndianCandleValidationError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! What one window asked for.
struct IndianCandleRange {
    storage::RecordTimestamp start;
    storage::RecordTimestamp end;
    std::string timeframe;
    core::ExchangeId exchange_id = core::ExchangeId::NSE;
};

//! The first non-empty of "timestamp", "datetime", "time": a date alone is
//! midnight, a text is read as ISO 8601 with or without offset. Throws
//! core::ValueError "Indian provider row is missing a timestamp." or for an unreadable text.
[[nodiscard]] storage::RecordTimestamp row_timestamp(const core::Json& row);
//! Open, high, low, close, volume (missing, empty or zero: 0.0) and the row's "metadata".
[[nodiscard]] storage::OHLCRecord candle_from_row(const core::Json& row);
//! Trade price from price, last_price, ltp or close; bid and ask default to it.
//! core::ValueError when a price or the volume is not finite, negative or absurd.
[[nodiscard]] storage::TickRecord tick_from_row(const core::Json& row);
//! A tick for tick data, else a candle.
[[nodiscard]] std::variant<storage::TickRecord, storage::OHLCRecord> record_from_row(
    const core::Json& row, const core::EnumOrText<storage::UniversalRecordType>& data_type);

//! Whether [start, end] touches a regular session (an edge counts).
[[nodiscard]] bool request_intersects_active_session(core::UtcTime start, core::UtcTime end,
                                                     core::ExchangeId exchange_id,
                                                     const IndianTradingCalendar& calendar);

//! Missing intraday bars between consecutive records of one non-holiday date;
//! 0 for a bar of a day or longer.
[[nodiscard]] std::int64_t suspected_intraday_gaps(const std::vector<storage::OHLCRecord>& records,
                                                   std::int64_t interval_seconds, const IndianTradingCalendar& calendar,
                                                   core::ExchangeId exchange_id);

struct IndianCandleValidation {
    //! Ascending by time, Kolkata instants.
    std::vector<storage::OHLCRecord> records;
    //! received, accepted, exact_duplicates_removed, conflicting_duplicates,
    //! suspected_gaps, empty_classification, warnings, timezone.
    storage::MetadataMap summary;
};

//! Throws IndianCandleValidationError for the first bad row, for two
//! different candles at one time and for no candles over an open session;
//! core::ValueError for an unsupported timeframe or a malformed expiry.
[[nodiscard]] IndianCandleValidation validate_indian_candles(const std::vector<core::Json>& rows,
                                                             const IndianCandleRange& range,
                                                             const IndianTradingCalendar& calendar,
                                                             std::string_view expiry = {});

}  // namespace tav::providers::indian
