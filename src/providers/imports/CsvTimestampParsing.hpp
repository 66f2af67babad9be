// providers/imports/CsvTimestampParsing.hpp
//
// How the timestamp texts of a CSV column become date-times. One rule is
// chosen for the whole column, the first that applies:
//   1. an explicit "timestamp_format" (strftime-style codes) when not blank:
//      values that do not match are missing;
//   2. epoch numbers, when every value is a finite number: the unit is the
//      configured one, else the largest magnitude decides (>= 1e17 ns,
//      >= 1e14 us, >= 1e11 ms, else s); UTC instants (offset zero), so no
//      zone the user names ever moves them;
//   3. the compact form "20240102 093015250" (ticks) or "20240102 093015"
//      (bars) when every value has it;
//   4. free form, value by value: ISO 8601 with or without an offset, numeric
//      dates and month names. A numeric date whose day and month could swap is
//      read in the order the user chose; without a choice "/" and "-" dates
//      are month-first and dotted ones (02.01.2024) day-first, as they are
//      written where dots are used. When no value parses, the column is read
//      again day-first.
// Times keep microseconds; each value keeps its own UTC offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

enum class EpochUnit { SECONDS, MILLISECONDS, MICROSECONDS, NANOSECONDS };

//! How a numeric date whose first two numbers could both be the month is read.
enum class DateOrder {
    //! Month first, but day first for a dotted date (no choice made).
    USUAL,
    DAY_FIRST,
    MONTH_FIRST,
};

//! The timestamp choices of an import's options metadata.
struct TimestampParseOptions {
    //! "date_order" "day-month-year" or "month-day-year" (any case); anything else is USUAL.
    DateOrder date_order = DateOrder::USUAL;
    //! "unix_unit" names seconds, milliseconds or microseconds (any case).
    std::optional<EpochUnit> unix_unit;
    //! "timestamp_format"; blank means automatic.
    std::string timestamp_format;

    [[nodiscard]] static TimestampParseOptions from_options(const ImportOptions& options);
};

//! True for "20240102 093015250" or "20240102 093015": eight digits, blanks,
//! nine or six digits (not trimmed).
[[nodiscard]] bool is_compact_tick_timestamp(std::string_view text) noexcept;
//! "20240102 093015250" (ticks, with milliseconds) or "20240102 093015" (bars): naive.
[[nodiscard]] std::optional<ImportDateTime> parse_compact_tick_timestamp(std::string_view text) noexcept;
//! A lenient date or date-time; nothing when the text is none.
[[nodiscard]] std::optional<ImportDateTime> parse_free_form_datetime(std::string_view text, DateOrder order);
//! `text` read with exactly `format` (%Y %m %d %H %M %S %f %z ... ); nothing when it does not match.
[[nodiscard]] std::optional<ImportDateTime> parse_with_format(std::string_view text, const std::string& format);
//! The UTC instant (offset zero) of an epoch number; nothing outside years 1..9999.
[[nodiscard]] std::optional<ImportDateTime> epoch_datetime(double value, EpochUnit unit) noexcept;

//! The rule of one column, decided from all of its values, then applied value by value.
class TimestampColumnParser {
public:
    explicit TimestampColumnParser(TimestampParseOptions options);

    //! Pass one: every value of the column, in order (missing cells as "").
    void observe(std::string_view value);
    //! Ends pass one; `parse` is usable afterwards.
    void decide();
    [[nodiscard]] std::optional<ImportDateTime> parse(std::string_view value) const;

    [[nodiscard]] std::int64_t observed() const noexcept { return observed_; }

private:
    enum class Rule { FORMAT, EPOCH, COMPACT, FREE_FORM };

    TimestampParseOptions options_;
    Rule rule_ = Rule::FREE_FORM;
    EpochUnit unit_ = EpochUnit::SECONDS;
    DateOrder date_order_ = DateOrder::USUAL;
    std::int64_t observed_ = 0;
    bool all_numeric_ = true;
    bool all_compact_ = true;
    bool any_free_form_ = false;
    double max_magnitude_ = 0.0;
};

//! Every value parsed by the column's rule (one entry per value, nothing where unparseable).
[[nodiscard]] std::vector<std::optional<ImportDateTime>> parse_datetime_values(
    const std::vector<std::string>& values, const TimestampParseOptions& options);

//! The zone text of the first offset-aware value among the first 10 present:
//! "UTC" for a zero offset, else "UTC+05:30"; "" when none of them has an offset.
[[nodiscard]] std::string timestamp_timezone_name(const std::vector<std::optional<ImportDateTime>>& timestamps);
//! The same text for one offset.
[[nodiscard]] std::string utc_offset_name(std::chrono::seconds offset);

}  // namespace tav::providers::imports
